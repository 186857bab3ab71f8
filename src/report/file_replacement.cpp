// Replacing a file through a temporary file and rename(2), so a failure or a signal leaves
// either the old content or the new, never a part.
#include "report/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace {

// The mode a file made by fopen would get: rw for all, less the umask.
constexpr mode_t new_file_mode = 0666;

mode_t current_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

file_replacement open_replacement(const std::string& target) {
    file_replacement replacement;
    replacement.target = target;
    struct stat info;
    const bool exists = ::stat(target.c_str(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        replacement.file = std::fopen(target.c_str(), "w");
        return replacement;
    }
    // A link to the target is kept: the file it leads to is the one replaced.
    char resolved[PATH_MAX];
    const std::string real = exists && ::realpath(target.c_str(), resolved) ? resolved : target;
    const std::string folder = folder_of(real);
    std::string pattern = (folder == "/" ? "" : folder) + "/." + name_of(real) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return replacement;
    const mode_t mode = exists ? (info.st_mode & 07777) : (new_file_mode & ~current_umask());
    if (::fchmod(fd, mode) != 0 || (replacement.file = ::fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.data());
        errno = error;
        return replacement;
    }
    replacement.temporary = name.data();
    replacement.target = real;
    return replacement;
}

bool finish_replacement(file_replacement& replacement, bool written) {
    int error = written ? 0 : errno;
    bool ok = written && std::fflush(replacement.file) == 0;
    if (ok && !replacement.temporary.empty()) ok = ::fsync(::fileno(replacement.file)) == 0;
    if (!ok && error == 0) error = errno;
    if (std::fclose(replacement.file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    replacement.file = nullptr;
    if (replacement.temporary.empty()) {
        errno = error;
        return ok;
    }
    if (ok && std::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) ::unlink(replacement.temporary.c_str());
    errno = error;
    return ok;
}

bool replace_file(const std::string& target, const std::string& bytes) {
    file_replacement replacement = open_replacement(target);
    if (replacement.file == nullptr) return false;
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), replacement.file) == bytes.size();
    return finish_replacement(replacement, written);
}
