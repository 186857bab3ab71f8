// The quick start's first-fit fill against the packing it stands for: first-fit decreasing's
// packing, normalized, and its order; and the packing a normalized packing's order replays.
#include "global/start_heuristics.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "global/size_order.hpp"

// Two thousand seeded random trials each draw a capacity and a list of sizes, split off the zero
// sizes and sort the rest. One path packs, normalizes and derives an order; the other calls the
// direct fill, and order, media and last free space must agree. Replaying the fill's order must
// also rebuild the normalized packing's media.
TEST(global_start, the_first_fit_fill_is_the_normalized_first_fit_packing) {
    std::mt19937_64 rng(19);
    int reordered = 0;  // cases where normalizing put the media in another order
    for (int trial = 0; trial < 2000; ++trial) {
        const std::uint64_t media = 100 + rng() % 900;
        const std::uint64_t first_choice = rng() % 4;
        // With media 500, the first medium gets 500, 0 to 499, 500 to 999, or 0.
        const media_capacity capacity{first_choice == 0   ? media
                                      : first_choice == 1 ? rng() % media
                                      : first_choice == 2 ? media + rng() % media
                                                          : 0,
                                      media};
        std::vector<std::uint64_t> sizes(1 + rng() % 60);
        // Capped at media, so each unit fits an ordinary medium even when the first has no room.
        const std::uint64_t largest = 1 + rng() % media;
        for (std::uint64_t& s : sizes) s = rng() % 8 == 0 ? 0 : 1 + rng() % largest;
        std::vector<std::size_t> units, zeros;
        std::vector<std::uint64_t> unit_sizes;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] == 0) {
                zeros.push_back(i);
            } else {
                units.push_back(i);
                unit_sizes.push_back(sizes[i]);
            }
        }
        // Both lists must move together: sizes {5, 0, 9} give units {0, 2}, then {2, 0} beside {9,
        // 5}.
        sort_largest_first(unit_sizes, units);
        SCOPED_TRACE(::testing::PrintToString(sizes) + " first " + std::to_string(capacity.first));

        packing p = first_fit_in_order(units, unit_sizes, capacity);
        // Normalizing changes p in place, so the count below needs this copy.
        const packing raw = p;
        normalize_packing(p, sizes, capacity);
        const fill_order expected = order_of_packing(p, zeros, sizes, capacity);
        const fill_order fill = first_fit_fill(units, unit_sizes, zeros, capacity);
        EXPECT_EQ(fill.order, expected.order);
        EXPECT_EQ(fill.media, expected.media);
        EXPECT_EQ(fill.last_free, expected.last_free);
        EXPECT_EQ(replay_packing(fill.order, sizes, capacity).media, p.media);
        reordered += raw.media != p.media;
    }
    EXPECT_GT(reordered, 100);
}
