// Writing a long file in order, its room reserved a step ahead, its pages handed to writeback
// step by step on a helper thread.
#include "report/streamed_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace {

// Writeback begins for each step written: large enough that a call starts much I/O at once,
// small enough that the pages of a 200 MB catalogue are mostly on their way when it is synced
// (there its fsync waited 30 to 50 ms for them, 1 to 3 ms with these steps).
constexpr std::uint64_t writeback_step = std::uint64_t{8} << 20;
// Room allocated ahead of the writes, a step at a time: a write into allocated room skips the
// file system's reservation of each block, and a 200 MB catalogue's writes took 40 ms instead of
// 60 to 70 (steps of 4, 8 and 32 MiB alike). At most one step is held past the bytes, so a disk
// near full is not filled by room the file will not use, and given back at the end.
constexpr std::uint64_t reserve_step = std::uint64_t{8} << 20;

}  // namespace

streamed_file::streamed_file(int fd) : fd_(fd) {
    struct stat info;
    regular_file_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    reserving_ = regular_file_;
}

streamed_file::~streamed_file() {
    if (!helper_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    more_.notify_one();
    helper_.join();
}

bool streamed_file::write(const char* bytes, std::size_t size) {
    if (reserving_ && written_ + size > reserved_) reserve_room(size);
    while (size > 0 && error_ == 0) {
        const ssize_t done = ::write(fd_, bytes, size);
        if (done < 0) {
            if (errno != EINTR) error_ = errno;
            continue;
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
        written_ += static_cast<std::uint64_t>(done);
    }
    if (regular_file_ && error_ == 0 && written_ - ready_ >= writeback_step) start_writeback();
    return error_ == 0;
}

void streamed_file::reserve_room(std::size_t size) {
    const std::uint64_t end = written_ + std::max<std::uint64_t>(size, reserve_step);
    // Past the file's end, which stays where the writes put it. A file system that cannot
    // reserve, or has no room, leaves the writes to find their blocks (and a full disk to fail).
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_),
                    static_cast<off_t>(end - reserved_)) == 0) {
        reserved_ = end;
    } else {
        reserving_ = false;
    }
}

bool streamed_file::finish() {
    // A truncation to the file's own size frees the blocks allocated past it.
    if (error_ == 0 && reserved_ > written_ &&
        ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
        error_ = errno;
    }
    return error_ == 0;
}

void streamed_file::start_writeback() {
    if (!helper_.joinable()) {
        try {
            helper_ = std::thread([this] { write_back(); });
        } catch (const std::system_error&) {
            ready_ = written_;  // no thread: the closing sync writes everything, as it always can
            return;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_ = written_;
    }
    more_.notify_one();
}

void streamed_file::write_back() {
    std::uint64_t begun = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        more_.wait(lock, [&] { return stop_ || ready_ > begun; });
        if (stop_) return;
        const std::uint64_t end = ready_;
        lock.unlock();
        // Only begun, never waited for: a failure of the writeback is left for the closing
        // fsync to report (SYNC_FILE_RANGE_WRITE alone does not take it).
        ::sync_file_range(fd_, static_cast<off_t>(begun), static_cast<off_t>(end - begun),
                          SYNC_FILE_RANGE_WRITE);
        begun = end;
        lock.lock();
    }
}
