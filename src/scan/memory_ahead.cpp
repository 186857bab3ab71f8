// One helper thread that populates ranges of memory (madvise MADV_POPULATE_WRITE) as they are
// asked for, in their order; and pages given back.
#include "scan/memory_ahead.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

class memory_helper {
  public:
    void ask(void* begin, std::size_t bytes) {
        if (off_.load(std::memory_order_relaxed)) return;
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        // The whole pages of the range: from the first page start in it.
        const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(begin) % page) % page;
        if (bytes <= skip || (bytes - skip) / page == 0) return;
        char* const first = static_cast<char*>(begin) + skip;
        const std::size_t length = (bytes - skip) / page * page;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            asked_.emplace_back(first, length);
            if (!started_) start();
        }
        ready_.notify_one();
    }

  private:
    // Called with the lock held.
    void start() {
        started_ = true;
        try {
            // Never joined: it sleeps until the process ends, as the memory it serves lives.
            std::thread([this] { work(); }).detach();
        } catch (...) {
            off_ = true;  // no thread: the faults stay where they are
        }
    }
    void work() {
        std::vector<std::pair<char*, std::size_t>> taken;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !asked_.empty(); });
                taken.swap(asked_);
            }
            for (const auto& [first, bytes] : taken) {
                // EINVAL: the system has no such advice. ENOMEM, EFAULT: the range went away.
                if (::madvise(first, bytes, MADV_POPULATE_WRITE) != 0 && errno == EINVAL) {
                    off_ = true;
                }
            }
            taken.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::pair<char*, std::size_t>> asked_;
    bool started_ = false;
    std::atomic<bool> off_{false};
};

}  // namespace

void populate_ahead(void* begin, std::size_t bytes) {
    static memory_helper* const helper = new memory_helper;  // outlives every thread that asks
    helper->ask(begin, bytes);
}

void give_back(void* begin, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t skip = (page - reinterpret_cast<std::uintptr_t>(begin) % page) % page;
    if (bytes < skip + page) return;
    ::madvise(static_cast<char*>(begin) + skip, (bytes - skip) / page * page, MADV_DONTNEED);
}
