// Independent jobs of a global search on the cores of the affinity mask.
#include "global/search_workers.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

void run_jobs(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    const auto work = [&]() {
        for (std::size_t i; (i = next++) < count;) job(i);
    };
    std::vector<std::thread> threads;
    const std::size_t wanted = std::min<std::size_t>(std::max(1u, workers), count);
    for (std::size_t t = 0; t < wanted; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
}
