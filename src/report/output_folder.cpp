// Opening output folders and making the files the tool names, relative to an open folder.
#include "report/output_folder.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "text/text.hpp"

namespace {

constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t random_characters = 6;
// A temporary name keeps at most this much of its file's name, so it stays within NAME_MAX.
constexpr std::size_t temporary_name_keeps = 240;

// Makes every missing folder on the way to path, as mkdir -p does; the error of the mkdir that
// failed (0 when none did), which says why the folder is missing better than the open after it.
int make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) return 0;
    }
}

std::wstring folder_reason(const std::string& path, int error) {
    struct stat own;
    const bool is_link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    if (error == ENOTDIR) return L"it is not a folder";
    if (error == ENOENT && is_link) return L"it is a link that leads nowhere";
    if (error == ELOOP) return L"it is a loop of links";
    return decode_utf8(std::strerror(error));
}

std::string random_suffix() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[random_characters] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // No entropy yet: the process and a count still differ from try to try; O_EXCL decides.
        static unsigned counter = 0;
        const unsigned mix = static_cast<unsigned>(::getpid()) * 2654435761u + ++counter;
        for (std::size_t i = 0; i < sizeof bytes; ++i) {
            bytes[i] = static_cast<unsigned char>(mix >> (5 * i));
        }
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += alphabet[b % (sizeof alphabet - 1)];
    return suffix;
}

}  // namespace

output_folder::~output_folder() {
    if (fd_ >= 0) ::close(fd_);
}

output_folder::output_folder(output_folder&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

output_folder& output_folder::operator=(output_folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

output_folder open_output_folder(const std::string& path, bool make, std::wstring& reason) {
    int fd = ::open(path.c_str(), folder_flags);
    int make_error = 0;
    if (fd < 0 && errno == ENOENT && make) {
        make_error = make_folders(path);
        fd = ::open(path.c_str(), folder_flags);
    }
    if (fd < 0) {
        reason = folder_reason(path, errno == ENOENT && make_error != 0 ? make_error : errno);
        return {};
    }
    return output_folder(fd, path);
}

int create_tool_file(const output_folder& folder, const std::string& name, mode_t mode) {
    return ::openat(folder.fd(), name.c_str(), new_file_flags, mode);
}

std::string temporary_name(const std::string& name) {
    return "." + name.substr(0, temporary_name_keeps) + "." + random_suffix();
}
