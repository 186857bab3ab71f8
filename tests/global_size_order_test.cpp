// The units' one sorting against a comparison sort: largest first, ties by position.
#include "global/size_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(size_order, the_radix_sort_gives_the_comparison_sorts_order) {
    std::mt19937_64 rng(25);
    // Short and long lists; sizes that share high bytes, repeat, or span all 56 bits.
    for (const std::size_t n : {0, 1, 100, 5000, 70000}) {
        for (const std::uint64_t spread :
             {std::uint64_t(7), std::uint64_t(1) << 20, std::uint64_t(1) << 56}) {
            SCOPED_TRACE(std::to_string(n) + " units below " + std::to_string(spread));
            std::vector<sized_unit> units(n);
            for (std::size_t i = 0; i < n; ++i) units[i] = {1 + rng() % spread, i};
            std::vector<sized_unit> expected = units;
            std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
                return a.first != b.first ? a.first > b.first : a.second < b.second;
            });
            sort_largest_first(units);
            EXPECT_EQ(units, expected);
        }
    }
}
