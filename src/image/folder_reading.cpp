// A folder's tree read back for --verify: every entry below it, each wanted file hashed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/disc_reading.hpp"
#include "text/text.hpp"

namespace {

// Reads a folder's tree depth first through open descriptors and adds one record for each entry
// that is not a readable folder. read_folder opens the top and read_tree lists, examines and
// descends, calling read_file where the size is the wanted one. One hasher serves the whole run,
// so it must be left fresh after each file. A failure below the top becomes a record with its
// error, and the walk goes on.
std::wstring system_text() {
    return decode_utf8(std::strerror(errno));
}

// The names in the open folder fd, sorted, "." and ".." left out; false when it cannot be read.
bool folder_names(int fd, std::vector<std::string>& names) {
    // closedir closes the descriptor it was given; the copy leaves fd open for the caller's
    // fstatat and openat.
    const int listing_fd = ::dup(fd);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (listing == nullptr) {
        if (listing_fd >= 0) ::close(listing_fd);
        return false;
    }
    // readdir returns null both at the end and on an error; errno, cleared first, tells them
    // apart.
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool read = errno == 0;
    ::closedir(listing);
    // The file system's own order is arbitrary; sorting makes the reading repeatable.
    std::sort(names.begin(), names.end());
    return read;
}

void read_file(int folder, const std::string& name, disc_file& file, sha256_reader& hasher) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0 || !hasher.add(fd, 0, file.size)) {
        file.error = system_text();
        // Throws away the digest of the bytes read so far; otherwise they would run into the next
        // file's checksum.
        hasher.hex();
    } else {
        file.sha256 = hasher.hex();
    }
    if (fd >= 0) ::close(fd);
}

// Every entry below the open folder fd, whose place is prefix.
void read_tree(int fd, const std::string& prefix, const wanted_sizes& wanted, sha256_reader& hasher,
               disc_reading& reading) {
    std::vector<std::string> names;
    if (!folder_names(fd, names)) {
        reading.files.push_back({prefix, 0, false, "", system_text()});
        return;
    }
    for (const std::string& name : names) {
        const std::string path = place_below(prefix, name);
        // A link is examined itself, not its target, so it is recorded as not regular and is never
        // followed out of the tree.
        struct stat info;
        if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            reading.files.push_back({path, 0, false, "", system_text()});
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const int child =
                ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (child < 0) {
                reading.files.push_back({path, 0, false, "", system_text()});
                continue;
            }
            // child stays open during the recursion, so the walk holds one descriptor for each
            // level it is deep.
            read_tree(child, path, wanted, hasher, reading);
            ::close(child);
            continue;
        }
        disc_file file{path, static_cast<std::uint64_t>(info.st_size), S_ISREG(info.st_mode), "",
                       L""};
        const auto found = wanted.find(path);
        if (file.regular && found != wanted.end() && found->second == file.size) {
            read_file(fd, name, file, hasher);
        }
        reading.files.push_back(std::move(file));
    }
}

}  // namespace

disc_reading read_folder(const std::string& folder, const wanted_sizes& wanted) {
    disc_reading reading;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reading.error = system_text();
        return reading;
    }
    sha256_reader hasher;
    read_tree(fd, "", wanted, hasher, reading);
    ::close(fd);
    return reading;
}
