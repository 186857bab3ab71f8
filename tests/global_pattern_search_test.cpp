// The fillings of one medium under values per kind, and the search through the relaxation that
// covers the units with the fillings its duals allow.
#include "global/relaxation_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include "global/relaxation_fillings.hpp"
#include "global/relaxation_lp.hpp"
#include "global/start_heuristics.hpp"
#include "global_test_instances.hpp"

namespace {

using counts = std::vector<std::uint64_t>;

// Spreads a pattern's (kind, number taken) pairs into one count per kind, with 0 for kinds it does
// not mention. With three kinds, the pairs (0, 2) and (2, 1) become {2, 0, 1}, a key that can be
// compared with those of every_filling.
counts counts_of(const medium_pattern& p, std::size_t kinds) {
    counts c(kinds, 0);
    for (const auto& t : p.takes) c[t.first] = t.second;
    return c;
}

// Every filling within capacity of the kinds whose value is above 0, with its value.
std::map<counts, double> every_filling(const std::vector<unit_kind>& kinds,
                                       const std::vector<double>& values, std::uint64_t capacity) {
    // The empty filling is included, with value 0. For sizes 3 (two units) and 5 (one unit), both
    // of positive value, and capacity 8, the result has five entries: {0,0}, {0,1}, {1,0}, {1,1}
    // and {2,0}; {2,1} would need 11.
    std::map<counts, double> out;
    counts c(kinds.size(), 0);
    // Chooses the count of kind i, then recurses into the later kinds with the room left. The
    // lambda receives itself as self because it cannot name itself while it is being defined.
    const auto walk = [&](auto&& self, std::size_t i, std::uint64_t room, double value) -> void {
        if (i == kinds.size()) {
            out[c] = value;
            return;
        }
        // A kind worth nothing keeps the count 0, so fillings that differ only in worthless units
        // do not appear as separate entries.
        const std::uint64_t most = values[i] > 0 ? kinds[i].count : 0;
        // The test against room comes before the subtraction in the call, which keeps the unsigned
        // room from wrapping below zero.
        for (c[i] = 0; c[i] <= most && c[i] * kinds[i].size <= room; ++c[i]) {
            self(self, i + 1, room - c[i] * kinds[i].size, value + values[i] * double(c[i]));
        }
        c[i] = 0;
    };
    walk(walk, 0, capacity, 0.0);
    return out;
}

}  // namespace

// Compares both ways of producing fillings with the brute-force map: the full list above a
// threshold, and the few most valuable ones. At most six kinds of at most three units keep that
// map to 4^6 = 4096 entries.
TEST(medium_patterns, listing_and_best_fillings_match_every_filling) {
    std::mt19937_64 rng(3);
    for (int instance = 0; instance < 40; ++instance) {
        SCOPED_TRACE(instance);
        std::vector<unit_kind> kinds(3 + rng() % 4);
        std::vector<double> values(kinds.size());
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            kinds[i] = {1 + rng() % 15, 1 + rng() % 3};
            // Values on a grid of 1/64 and thresholds between grid points: no rounding at the edge.
            values[i] = rng() % 5 == 0 ? 0.0 : double(rng() % 64) / 64;
        }
        // At least 15, the largest size drawn, so one unit of any kind fits on its own.
        const std::uint64_t capacity = 15 + rng() % 25;
        const std::map<counts, double> all = every_filling(kinds, values, capacity);
        search_budget budget(60);

        // Lies halfway between two multiples of 1/64: at 10.5/64 a filling worth 10/64 is out and
        // one worth 11/64 is in. It is also above 0, so the empty filling is never expected.
        const double threshold = (double(rng() % 128) + 0.5) / 64;
        std::map<counts, double> expected;
        for (const auto& [c, v] : all) {
            if (v >= threshold) expected[c] = v;
        }
        // Starts as false, so the check below passes only if the call sets it.
        bool complete = false;
        std::map<counts, double> listed;
        for (const medium_pattern& p :
             patterns_worth(kinds, values, capacity, threshold, 1000, budget, complete)) {
            EXPECT_TRUE(listed.emplace(counts_of(p, kinds.size()), p.value).second)
                << "listed twice";
        }
        EXPECT_TRUE(complete);
        EXPECT_EQ(listed, expected);

        // The best filling of all first; every one real, worth its value, and listed once.
        double top = 0;
        // Stays 0 when no kind has a positive value; the result must then be empty rather than
        // hold the empty filling.
        for (const auto& entry : all) top = std::max(top, entry.second);
        const std::vector<medium_pattern> best =
            most_valuable_patterns(kinds, values, capacity, 3, 0.0, budget);
        ASSERT_EQ(best.empty(), top == 0);
        if (!best.empty()) {
            EXPECT_DOUBLE_EQ(best.front().value, top);
        }
        std::map<counts, int> seen;
        for (const medium_pattern& p : best) {
            // The lookup with at() throws for a filling that is over capacity, takes too many
            // units or uses a worthless kind, so such a filling fails the test too.
            EXPECT_DOUBLE_EQ(all.at(counts_of(p, kinds.size())), p.value);
            EXPECT_EQ(++seen[counts_of(p, kinds.size())], 1);
        }
        // At least one filling for each of the three most valuable loads.
        std::set<std::uint64_t> loads;
        // Gathers the distinct loads above 0. Some draws have fewer than three, and the check
        // below then asks only for as many fillings as there are loads.
        for (const auto& entry : all) {
            std::uint64_t load = 0;
            for (std::size_t i = 0; i < kinds.size(); ++i) load += entry.first[i] * kinds[i].size;
            if (load > 0) loads.insert(load);
        }
        EXPECT_GE(best.size(), std::min<std::size_t>(3, loads.size()));
    }
}

// Every filling but the empty one is worth at least 0.1, above the threshold, and 35 of them fit
// in 10 bytes. The limit of 4 therefore cuts the list, and complete, which starts as true, must be
// cleared.
TEST(medium_patterns, a_short_limit_says_the_list_is_incomplete) {
    const std::vector<unit_kind> kinds{{1, 10}, {2, 10}};
    search_budget budget(60);
    bool complete = true;
    EXPECT_EQ(patterns_worth(kinds, {0.1, 0.2}, 10, 0.05, 4, budget, complete).size(), 4u);
    EXPECT_FALSE(complete);
}

TEST(pattern_search, packs_tight_instances_into_the_fewest_media) {
    if (!master_lp_available()) GTEST_SKIP() << "built without an LP solver";
    struct tight_case {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::size_t media;  // every medium exactly full
    };
    const tight_case cases[] = {{"exact triplets", exact_triplets(30, 1000, 5), 30},
                                {"exact triplets, more of them", exact_triplets(60, 1000, 8), 60}};
    for (const tight_case& row : cases) {
        SCOPED_TRACE(row.what);
        const media_capacity capacity{1000, 1000};
        std::vector<std::size_t> units(row.sizes.size());
        std::iota(units.begin(), units.end(), 0);
        const packing ffd = first_fit_decreasing(units, row.sizes, capacity);
        // If first-fit decreasing already reached the target, a success below would say nothing
        // about the search.
        ASSERT_GT(ffd.media.size(), row.media) << "first-fit decreasing is already tight";
        search_budget budget(60);
        pattern_search search(units, row.sizes, capacity);
        packing p;
        EXPECT_FALSE(search.pack(ffd, row.media - 1, 1u << 30, budget, p))
            << "fewer media than the volume needs";
        // The same object has just turned down the smaller count, and must still find the packing
        // that exists.
        ASSERT_TRUE(search.pack(ffd, row.media, 1u << 30, budget, p));
        EXPECT_EQ(p.media.size(), row.media);
        std::vector<std::size_t> seen;
        for (const auto& medium : p.media) {
            std::uint64_t load = 0;
            for (const std::size_t u : medium) load += row.sizes[u], seen.push_back(u);
            EXPECT_LE(load, 1000u);
        }
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, units);

        // A second search on the same input takes the same path to the same packing.
        pattern_search again(units, row.sizes, capacity);
        // This object never saw the request for one medium fewer, so equal packings also show that
        // the refused call had no effect on the later result.
        packing q;
        search_budget other(60);
        ASSERT_TRUE(again.pack(ffd, row.media, 1u << 30, other, q));
        EXPECT_EQ(q.media, p.media);
    }
}

// Ten media do hold these triplets, so the refusal comes from the differing first medium and not
// from too small a count.
TEST(pattern_search, a_first_medium_of_another_size_is_left_to_the_other_searches) {
    const std::vector<std::uint64_t> sizes = exact_triplets(10, 1000, 2);
    const media_capacity capacity{1200, 1000};
    std::vector<std::size_t> units(sizes.size());
    std::iota(units.begin(), units.end(), 0);
    search_budget budget(60);
    pattern_search search(units, sizes, capacity);
    packing p;
    EXPECT_FALSE(
        search.pack(first_fit_decreasing(units, sizes, capacity), 10, 1u << 30, budget, p));
}

TEST(pattern_search, the_dive_reaches_the_volume_bound_where_first_fit_needs_one_more) {
    if (!master_lp_available()) GTEST_SKIP() << "built without an LP solver";
    // Four or five units to a medium, every medium exactly full: the volume bound is the
    // optimum, and first-fit decreasing needs a medium more.
    std::mt19937_64 rng(3);
    constexpr std::uint64_t capacity = 1000;
    constexpr std::size_t media = 30;
    std::vector<std::uint64_t> sizes;
    for (std::size_t m = 0; m < media; ++m) {
        std::uint64_t room = capacity;
        const std::size_t parts = 4 + m % 2;
        for (std::size_t k = 1; k < parts; ++k) {
            // Draws from 150 up to 59 above an even share of the room left: with 1000 bytes for
            // four parts the share is 250 and the draw 150 to 309. The modulus is the share less
            // 90 and stays positive, because even the largest draws leave a share of 136 at the
            // last step. The remainder, at least 78 bytes, becomes the final unit.
            const std::uint64_t s = 150 + rng() % (room / (parts - k + 1) - 150 + 60);
            sizes.push_back(s);
            room -= s;
        }
        sizes.push_back(room);
    }
    // Breaks up the groups that were built together, so that the order of the input does not give
    // the solution away.
    std::shuffle(sizes.begin(), sizes.end(), rng);
    const media_capacity shape{capacity, capacity};
    std::vector<std::size_t> units(sizes.size());
    std::iota(units.begin(), units.end(), 0);
    const packing ffd = first_fit_decreasing(units, sizes, shape);
    ASSERT_EQ(ffd.media.size(), media + 1) << "first-fit decreasing is not one above the optimum";

    pattern_search search(units, sizes, shape);
    search_budget budget(60);
    packing p;
    EXPECT_FALSE(search.dive(ffd, media - 1, 1u << 30, 0, 0, budget, p))
        << "below the volume bound";
    ASSERT_TRUE(search.dive(ffd, media, 1u << 30, 0, 0, budget, p));
    EXPECT_EQ(p.media.size(), media);
    std::vector<std::size_t> seen;
    for (const auto& medium : p.media) {
        std::uint64_t load = 0;
        for (const std::size_t u : medium) load += sizes[u], seen.push_back(u);
        // Equality is required here, not just the limit: 30,000 bytes on 30 media of 1000 leave no
        // room to spare on any of them.
        EXPECT_EQ(load, capacity);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, units);

    // The same input and seed take the same path to the same packing.
    search_budget other(60);
    packing q;
    // Unlike the repeat for pack, this asks the same object again, so whatever it kept from the
    // earlier dives must not change the result.
    ASSERT_TRUE(search.dive(ffd, media, 1u << 30, 0, 0, other, q));
    EXPECT_EQ(q.media, p.media);
}
