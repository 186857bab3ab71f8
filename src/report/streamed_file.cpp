// Writing a long file in order, its pages handed to writeback step by step on a helper thread.
#include "report/streamed_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Writeback begins for each step written: large enough that a call starts much I/O at once,
// small enough that the pages of a 200 MB catalogue are mostly on their way when it is synced
// (there its fsync waited 30 to 50 ms for them, 1 to 3 ms with these steps).
constexpr std::uint64_t writeback_step = std::uint64_t{8} << 20;

}  // namespace

streamed_file::streamed_file(int fd) : fd_(fd) {
    struct stat info;
    regular_file_ = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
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
