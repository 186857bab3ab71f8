// Dropping a file's clean pages from the page cache on a helper thread.
#include "report/cache_drop.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool large_regular_file(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_size >= cache_drop_size;
}

void drop_pages(const std::string& path, const struct stat& seen) {
    // Never blocks on a FIFO put there meanwhile, and takes no terminal; fstat then says whether
    // it is still the file seen.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && large_regular_file(info) && same_file(info, seen)) {
        // Pages still dirty are left to their writeback; only clean ones are let go.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
    ::close(fd);
}

}  // namespace

cache_drop::cache_drop(const std::string& path) {
    struct stat seen;
    // A device is never opened: opening some (a tape) has effects of its own.
    if (path.empty() || ::stat(path.c_str(), &seen) != 0 || !large_regular_file(seen)) return;
    try {
        helper_ = std::thread([path, seen] { drop_pages(path, seen); });
    } catch (const std::system_error&) {
        // No thread: the pages are freed with the file, as they always can be.
    }
}

cache_drop::~cache_drop() {
    if (helper_.joinable()) helper_.join();
}
