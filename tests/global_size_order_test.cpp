// The units' one sorting against a comparison sort: largest first, ties by position.
#include "global/size_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(size_order, the_radix_sort_gives_the_comparison_sorts_order) {
    std::mt19937_64 rng(25);
    // Short and long lists; sizes that share high bytes, repeat, or span all 56 bits; on one
    // thread, and on several (the longest list in stretches of uneven length).
    for (const std::size_t n : {0, 1, 100, 5000, 70000, 800003}) {
        for (const std::uint64_t spread :
             {std::uint64_t(7), std::uint64_t(1) << 20, std::uint64_t(1) << 56}) {
            for (const unsigned workers : {1u, 3u}) {
                SCOPED_TRACE(std::to_string(n) + " units below " + std::to_string(spread) + " on " +
                             std::to_string(workers) + " threads");
                // Positions rising with gaps, as where zero sizes were left out.
                std::vector<std::uint64_t> sizes(n);
                std::vector<std::size_t> positions(n);
                for (std::size_t i = 0; i < n; ++i) {
                    sizes[i] = 1 + rng() % spread;
                    positions[i] = 2 * i + rng() % 2;
                }
                std::vector<std::size_t> expected(n);
                for (std::size_t i = 0; i < n; ++i) expected[i] = i;
                std::sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                    return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
                });
                std::vector<std::uint64_t> expected_sizes(n);
                for (std::size_t k = 0; k < n; ++k) {
                    expected_sizes[k] = sizes[expected[k]];
                    expected[k] = positions[expected[k]];
                }
                sort_largest_first(sizes, positions, workers);
                EXPECT_EQ(positions, expected);
                EXPECT_EQ(sizes, expected_sizes);
            }
        }
    }
}

TEST(size_order, the_split_sorts_the_nonzero_sizes_and_lists_the_zero_ones_apart) {
    std::mt19937_64 rng(27);
    // No zero sizes, some, and only zeros; nonzero sizes all alike or spread; on one thread and
    // in stretches.
    for (const std::size_t n : {0, 1, 3000, 800003}) {
        for (const unsigned zero_in : {0u, 8u, 1u}) {
            for (const std::uint64_t spread : {std::uint64_t(1), std::uint64_t(1) << 40}) {
                for (const unsigned workers : {1u, 3u}) {
                    SCOPED_TRACE(std::to_string(n) + " units, zero one in " +
                                 std::to_string(zero_in) + ", below " + std::to_string(spread) +
                                 ", on " + std::to_string(workers) + " threads");
                    std::vector<std::uint64_t> all(n);
                    for (std::uint64_t& s : all) {
                        s = zero_in > 0 && rng() % zero_in == 0 ? 0 : 1 + rng() % spread;
                    }
                    std::vector<std::size_t> expected, expected_zeros;
                    for (std::size_t i = 0; i < n; ++i) {
                        (all[i] == 0 ? expected_zeros : expected).push_back(i);
                    }
                    std::stable_sort(expected.begin(), expected.end(),
                                     [&](std::size_t a, std::size_t b) { return all[a] > all[b]; });
                    std::vector<std::uint64_t> expected_sizes;
                    for (const std::size_t u : expected) expected_sizes.push_back(all[u]);
                    std::vector<std::uint64_t> sizes{7};
                    std::vector<std::size_t> positions{7}, zeros{7};  // replaced, not added to
                    split_largest_first(all, workers, sizes, positions, zeros);
                    EXPECT_EQ(positions, expected);
                    EXPECT_EQ(sizes, expected_sizes);
                    EXPECT_EQ(zeros, expected_zeros);
                }
            }
        }
    }
}
