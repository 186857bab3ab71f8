// The last medium's searches against an exhaustive reference: the re-filling with two media, and
// the lightest set the count bound allows on the last medium; each must find the lightest last
// medium there is, every unit on exactly one medium within its size.
#include "global/last_medium_refill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "global/global_pack.hpp"
#include "global/last_medium_phase.hpp"
#include "global/lightest_sets.hpp"
#include "global/media_count_phase.hpp"
#include "global/start_heuristics.hpp"
#include "global/start_phase.hpp"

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

// Over every way to put the units on media media: whether one fits, and the lightest of media
// 2..media (the last medium, once the layout is put in fill order; medium 1 when it is the only
// one) among those that do.
bool lightest_last(const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                   std::size_t media, std::uint64_t& lightest) {
    std::vector<std::size_t> on(sizes.size(), 0);
    bool any = false;
    lightest = ~0ull;
    for (bool more = true; more;) {
        std::vector<std::uint64_t> load(media, 0);
        for (std::size_t i = 0; i < sizes.size(); ++i) load[on[i]] += sizes[i];
        bool fits = true;
        for (std::size_t k = 0; k < media; ++k) fits = fits && load[k] <= capacity.of(k);
        if (fits) {
            any = true;
            lightest =
                std::min(lightest, *std::min_element(load.begin() + (media > 1), load.end()));
        }
        more = false;
        for (std::size_t i = 0; i < on.size() && !more; ++i) {
            more = ++on[i] < media;
            if (!more) on[i] = 0;
        }
    }
    return any;
}

// The load of every medium of the best layout, checked to hold each unit once within its size.
std::uint64_t checked_last_load(global_search& g) {
    std::vector<std::size_t> seen;
    const packing p = layout_of(g.best(), g.keeper);
    for (std::size_t k = 0; k < p.media.size(); ++k) {
        EXPECT_LE(medium_load(p.media[k], g.sizes), g.capacity.of(k));
        seen.insert(seen.end(), p.media[k].begin(), p.media[k].end());
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::size_t> all(g.sizes.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
    return g.capacity.others - g.best().fill.last_free;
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

TEST(global_last_medium, lightest_sets_come_in_order_of_load_once_per_list_of_sizes) {
    std::mt19937_64 rng(7);
    for (int trial = 0; trial < 100; ++trial) {
        std::vector<std::uint64_t> rising(1 + rng() % 7);
        for (std::uint64_t& s : rising) s = 1 + rng() % 6;  // sizes repeat
        std::sort(rising.begin(), rising.end());
        const std::size_t least = 1 + rng() % rising.size();
        using set_of_sizes = std::pair<std::uint64_t, std::vector<std::uint64_t>>;
        std::set<set_of_sizes> every;  // by brute force: (load, sizes) of each set large enough
        for (std::uint32_t mask = 0; mask < (1u << rising.size()); ++mask) {
            set_of_sizes s;
            for (std::size_t i = 0; i < rising.size(); ++i) {
                if (mask >> i & 1) s.first += rising[i], s.second.push_back(rising[i]);
            }
            if (s.second.size() >= least) every.insert(s);
        }
        SCOPED_TRACE(::testing::PrintToString(rising) + " least " + std::to_string(least));
        lightest_sets sets(rising, least);
        std::vector<std::size_t> positions;
        std::uint64_t load = 0, previous = 0;
        std::set<set_of_sizes> given;
        while (sets.next(positions, load)) {
            EXPECT_GE(load, previous);
            previous = load;
            set_of_sizes s{0, {}};
            for (const std::size_t p : positions)
                s.first += rising[p], s.second.push_back(rising[p]);
            EXPECT_EQ(s.first, load);
            EXPECT_TRUE(given.insert(s).second);
        }
        EXPECT_EQ(given, every);
    }
}

TEST(global_last_medium, the_lightest_set_last_reaches_the_exhaustive_best) {
    // Units between a quarter and a half of a medium: at most three to a medium, so the count
    // bound puts units on the last one.
    std::mt19937_64 rng(26);
    const std::function<void(const std::wstring&)> quiet = [](const std::wstring&) {};
    int improved = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const std::uint64_t bytes = 1000;
        const media_capacity capacity{trial % 3 == 0 ? bytes - rng() % 200 : bytes, bytes};
        std::vector<std::uint64_t> sizes(6 + rng() % 3);
        for (std::uint64_t& s : sizes) s = bytes / 4 + 1 + rng() % (bytes / 4);
        search_budget budget(60);
        global_search g(sizes, capacity, budget, 60, quiet);
        sort_units(g);
        quick_starts(g);
        bounds_and_bin_slack(g);
        media_count(g);
        const std::size_t media = g.media();
        if (least_last_units(g.unit_sizes, capacity, media) < 2) continue;
        SCOPED_TRACE(::testing::PrintToString(sizes) + " first " + std::to_string(capacity.first));
        std::uint64_t best = 0;
        ASSERT_FALSE(lightest_last(sizes, capacity, media - 1, best));  // the count is the least
        ASSERT_TRUE(lightest_last(sizes, capacity, media, best));
        const std::uint64_t least = least_last_load(g.unit_sizes, capacity, media);
        // From first-fit decreasing's layout, whose last medium is often heavier.
        const incumbent start =
            evaluate_candidate(first_fit_in_order(g.units, g.unit_sizes, capacity), g.keeper);
        if (start.fill.media != media) continue;
        g.best() = start;
        const std::uint64_t before = checked_last_load(g);
        lightest_set_last(g, least, {1000, 1000});
        const std::uint64_t after = checked_last_load(g);
        EXPECT_EQ(after, std::min(before, best));
        EXPECT_EQ(g.media(), media);
        improved += after < before;
    }
    EXPECT_GT(improved, 20);  // enough of the draws start above the best
}

TEST(global_last_medium, the_whole_search_reaches_the_exhaustive_lightest_last_medium) {
    // The whole last-medium phase through global_pack, on lists whose count bound puts units on
    // the last medium (between a quarter and a half of a medium, at most three to one) and on
    // lists of mixed sizes: the fewest media, the lightest last medium among those layouts, and
    // a proof claimed only where it holds.
    std::mt19937_64 rng(2026);
    int count_bound_lists = 0;
    for (int trial = 0; trial < 160; ++trial) {
        const std::uint64_t bytes = 1000;
        const media_capacity capacity{trial % 4 == 0 ? bytes - rng() % 300 : bytes, bytes};
        std::vector<std::uint64_t> sizes(5 + rng() % 5);
        const bool thirds = trial % 2 == 0;
        for (std::uint64_t& s : sizes) {
            s = thirds ? bytes / 4 + 1 + rng() % (bytes / 4) : 1 + rng() % (bytes * 3 / 4);
        }
        SCOPED_TRACE(::testing::PrintToString(sizes) + " first " + std::to_string(capacity.first));
        const global_pack_result r = global_pack(sizes, capacity, 60, {});
        std::uint64_t lightest = 0;
        ASSERT_GE(r.media, 1u);
        EXPECT_FALSE(r.media > 1 && lightest_last(sizes, capacity, r.media - 1, lightest));
        ASSERT_TRUE(lightest_last(sizes, capacity, r.media, lightest));
        const std::uint64_t last_bytes = capacity.of(r.media - 1);
        EXPECT_EQ(last_bytes - r.last_free, lightest);
        EXPECT_TRUE(r.media_optimal);
        EXPECT_TRUE(r.free_optimal);
        EXPECT_LE(r.last_free, r.last_free_bound);
        count_bound_lists += thirds && r.media > 1;
    }
    EXPECT_GT(count_bound_lists, 60);
}
