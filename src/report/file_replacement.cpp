// Resolving the report's file: links followed once, the file replaced by its name in its folder.
#include "report/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "text/text.hpp"

namespace {

// "list.txt" gives ".", "/list.txt" gives "/" and "out/list.txt" gives "out".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A path that ends in a slash gives an empty name, which place_in_folder refuses as a folder.
std::string name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::wstring system_text(int error) {
    return decode_utf8(std::strerror(error));
}

// The target replaced by name in the folder that path lies in.
void place_in_folder(report_target& target, const std::string& path, std::wstring& reason) {
    target.name = name_of(path);
    if (target.name.empty() || target.name == "." || target.name == "..") {
        reason = system_text(EISDIR);
        return;
    }
    target.folder = open_output_folder(folder_of(path), false, reason);
}

// realpath allocates its result with malloc, so it must go back through free, not delete.
struct free_deleter {
    void operator()(char* p) const { std::free(p); }
};

// A link: followed by the system as an open would follow it, then the file it reached is
// replaced where it lies, provided it is still that file there.
void follow_link(report_target& target, std::wstring& reason) {
    // O_PATH only locates the file: a device or pipe behind the link is not opened for use, and
    // the file's own read permission is not needed.
    const int reached = ::open(target.path.c_str(), O_PATH | O_CLOEXEC);
    if (reached < 0) {
        reason = errno == ENOENT  ? L"it is a link that leads nowhere"
                 : errno == ELOOP ? L"it is a loop of links"
                                  : system_text(errno);
        return;
    }
    struct stat file;
    const bool known = ::fstat(reached, &file) == 0;
    // Saved before close, which may change errno.
    const int error = errno;
    ::close(reached);
    if (!known) {
        reason = system_text(error);
    } else if (S_ISDIR(file.st_mode)) {
        reason = system_text(EISDIR);
    } else if (!S_ISREG(file.st_mode)) {
        target.in_place = true;
    } else {
        // This walks the links a second time, by name, so it may arrive at another file than the
        // descriptor did; the comparison below catches that.
        const std::unique_ptr<char, free_deleter> real(::realpath(target.path.c_str(), nullptr));
        if (real == nullptr) {
            reason = system_text(errno);
            return;
        }
        place_in_folder(target, real.get(), reason);
        struct stat there;
        // Device and inode together identify the file. The name is looked up in the folder already
        // open, without following a link, so a link put there meanwhile counts as a change.
        if (reason.empty() &&
            (::fstatat(target.folder.fd(), target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
             there.st_dev != file.st_dev || there.st_ino != file.st_ino)) {
            reason = L"it was changed while it was opened";
            // Assigning an empty folder keeps the promise that a refused target has none open.
            target.folder = output_folder();
        }
    }
}

}  // namespace

// lstat looks at the name itself, so a link is told apart from the file it leads to and takes its
// own route.
report_target resolve_report_target(const std::string& path, std::wstring& reason) {
    report_target target;
    target.path = path;
    // An empty reason means success, here and in follow_link, so text left from an earlier call
    // must go first.
    reason.clear();
    struct stat own;
    if (::lstat(path.c_str(), &own) != 0) {
        // A missing parent folder also gives ENOENT; that case shows when place_in_folder tries to
        // open the folder.
        if (errno == ENOENT) {
            place_in_folder(target, path, reason);
        } else {
            reason = system_text(errno);
        }
    } else if (S_ISLNK(own.st_mode)) {
        follow_link(target, reason);
    } else if (S_ISDIR(own.st_mode)) {
        reason = system_text(EISDIR);
    } else if (!S_ISREG(own.st_mode)) {
        target.in_place = true;
    } else {
        place_in_folder(target, path, reason);
    }
    return target;
}
