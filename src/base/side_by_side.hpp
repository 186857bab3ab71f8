// Independent jobs 0 ... count - 1 run side by side on a few threads, failing as the first of
// them would fail when run one after another.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

// Runs job(k) for every k below count on up to threads threads (the caller's among them), each
// thread taking the next k not yet taken. Jobs must not depend on one another. When jobs throw,
// the exception of the lowest k is thrown again here once every thread has ended, as a run of
// the jobs in order would end with it: every job below a failed one runs, jobs above it that are
// not yet under way are left out.
template <typename job_type>
void run_side_by_side(std::size_t count, std::size_t threads, const job_type& job) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> lowest_failed{count};
    std::vector<std::exception_ptr> failures(count);
    const auto worker = [&] {
        for (std::size_t k = next++; k < count && k < lowest_failed; k = next++) {
            try {
                job(k);
            } catch (...) {
                failures[k] = std::current_exception();
                std::size_t lowest = lowest_failed;
                while (k < lowest && !lowest_failed.compare_exchange_weak(lowest, k)) {
                }
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < threads && t < count; ++t) pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // No thread to be had: the threads made so far and the caller's do every job.
    }
    worker();
    for (std::thread& thread : pool) thread.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}
