// Jobs side by side: every job once, and the failure of the lowest job thrown.
#include "base/side_by_side.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

TEST(side_by_side, every_job_once_on_any_number_of_threads) {
    for (const std::size_t threads : {1u, 2u, 7u, 40u}) {
        for (const std::size_t count : {0u, 1u, 5u, 300u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " jobs");
            std::vector<std::atomic<int>> runs(count);
            run_side_by_side(count, threads, [&](std::size_t k) { ++runs[k]; });
            for (std::size_t k = 0; k < count; ++k) EXPECT_EQ(runs[k], 1) << k;
        }
    }
}

// Jobs 60 and 150 fail (150 often first, being quick): 60's failure comes back, and every job
// below 60 ran.
TEST(side_by_side, the_lowest_failure_is_thrown_after_every_job_before_it) {
    for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> runs(200);
        try {
            run_side_by_side(runs.size(), 8, [&](std::size_t k) {
                ++runs[k];
                if (k == 150) throw std::runtime_error("150");
                volatile std::size_t spin = 0;
                for (std::size_t i = 0; i < 20000; ++i) spin = spin + i;
                if (k == 60) throw std::runtime_error("60");
            });
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& failure) {
            EXPECT_EQ(std::string(failure.what()), "60");
        }
        for (std::size_t k = 0; k <= 60; ++k) ASSERT_EQ(runs[k], 1) << k;
    }
}
