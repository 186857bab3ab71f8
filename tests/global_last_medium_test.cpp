// The last medium's re-filling against an exhaustive reference: with two media it must find the
// lightest last medium there is, and every unit must stay on exactly one medium within its size.
#include "global/last_medium_refill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "global/start_heuristics.hpp"

namespace {

// The lightest second medium over every split of the units between two media, or none.
std::uint64_t lightest_second(const std::vector<std::uint64_t>& sizes,
                              const media_capacity& capacity) {
    const std::uint64_t total = std::accumulate(sizes.begin(), sizes.end(), std::uint64_t(0));
    std::uint64_t best = ~0ull;
    for (std::uint32_t mask = 0; mask < (1u << sizes.size()); ++mask) {
        std::uint64_t first = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) first += (mask >> i & 1) ? sizes[i] : 0;
        const std::uint64_t second = total - first;
        if (first <= capacity.first && second > 0 && second <= capacity.others) {
            best = std::min(best, second);
        }
    }
    return best;
}

}  // namespace

TEST(global_last_medium, refilling_two_media_reaches_the_exhaustive_best) {
    std::mt19937_64 rng(41);
    int checked = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::uint64_t media = 1000 + rng() % 1000;
        const media_capacity capacity{trial % 3 == 0 ? media / 2 + rng() % media : media, media};
        std::vector<std::uint64_t> sizes;
        const std::size_t n = 2 + rng() % 11;
        for (std::size_t i = 0; i < n; ++i) sizes.push_back(1 + rng() % (media / 3));
        std::vector<std::size_t> units(n);
        std::iota(units.begin(), units.end(), 0);
        packing p = first_fit_decreasing(units, sizes, capacity);
        normalize_packing(p, sizes, capacity);
        if (p.media.size() != 2) continue;
        SCOPED_TRACE(trial);
        ++checked;
        search_budget budget(60);
        refill_before_last(p, sizes, capacity, budget, UINT64_MAX, UINT64_MAX);
        ASSERT_EQ(p.media.size(), 2u);
        std::vector<std::size_t> seen;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_LE(medium_load(p.media[k], sizes), capacity.of(k));
            seen.insert(seen.end(), p.media[k].begin(), p.media[k].end());
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, units);
        EXPECT_EQ(medium_load(p.media[1], sizes), lightest_second(sizes, capacity));
    }
    EXPECT_GT(checked, 50);  // enough of the draws need two media
}
