// The pool searches for one medium fewer (with re-filling, and exchanges alone): each keeps every
// unit once, every medium within its size, and finds the tighter packing on instances where
// first-fit decreasing wastes media.
#include "global/local_search_exchanges.hpp"
#include "global/local_search_refill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "global/start_heuristics.hpp"
#include "global_test_instances.hpp"

namespace {

using medium_search = bool (*)(packing&, const std::vector<std::uint64_t>&, const media_capacity&,
                               search_budget&, std::uint64_t, std::uint64_t);
// Pairs a search with the label its failures are reported under, so that the tests below can loop
// over both functions and hold them to the same demands.
struct named_search {
    const char* name;
    medium_search search;
};
const named_search searches[] = {{"re-filling", remove_one_medium},
                                 {"exchanges alone", remove_one_medium_by_swaps}};

// One input for the removal test: first is the size of medium 1 and media the size of each later
// one. best_media must be below what first-fit decreasing reaches, or the test stops at its own
// check of the start.
struct packing_case {
    const char* what;
    std::vector<std::uint64_t> sizes;
    std::uint64_t first, media;
    std::size_t best_media;  // a packing with this many media exists
};

// Every unit on exactly one medium, no medium over its size.
void expect_valid(const packing& p, const std::vector<std::uint64_t>& sizes,
                  const media_capacity& capacity) {
    // Collects the units of all media in one list, so that a unit placed twice, left out or
    // invented shows up in the comparison at the end.
    std::vector<std::size_t> seen;
    for (std::size_t k = 0; k < p.media.size(); ++k) {
        std::uint64_t load = 0;
        for (const std::size_t u : p.media[k]) load += sizes[u], seen.push_back(u);
        EXPECT_LE(load, capacity.of(k)) << "medium " << k;
    }
    // Sorted, a valid list is exactly 0, 1, ... n-1. For three units, {0, 1, 1} would reveal both
    // the repeated unit 1 and the lost unit 2.
    std::sort(seen.begin(), seen.end());
    std::vector<std::size_t> all(sizes.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(seen, all);
}

}  // namespace

// Walks each packing down one medium at a time, feeding every success back in as the next start.
// The first case begins with three media and needs a single success to reach two.
TEST(global_local_search, removes_a_medium_and_keeps_the_packing_valid) {
    const packing_case cases[] = {
        // First-fit decreasing: 5+4 | 4+3+2 | 2; two media hold 5+3+2 and 4+4+2.
        {"pairs that first-fit splits", {5, 2, 4, 3, 4, 2}, 10, 10, 2},
        {"exact triplets", exact_triplets(12, 1000, 4), 1000, 1000, 12},
        {"exact triplets, larger first medium", exact_triplets(10, 1000, 9), 1300, 1000, 10},
    };
    for (const auto& [name, search] : searches) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(name) + ": " + row.what);
            const media_capacity capacity{row.first, row.media};
            std::vector<std::size_t> units(row.sizes.size());
            std::iota(units.begin(), units.end(), 0);
            packing p = first_fit_decreasing(units, row.sizes, capacity);
            normalize_packing(p, row.sizes, capacity);
            // Without a medium to remove the loop below would not run at all, and the case would
            // pass without ever calling the search.
            ASSERT_GT(p.media.size(), row.best_media) << "first-fit decreasing is already tight";
            // From the first-fit packing down to the known count, one medium per call.
            for (std::uint64_t seed = 1; p.media.size() > row.best_media && seed < 50; ++seed) {
                // The seed moves on after failures as well as successes, so a failed attempt is
                // repeated with another seed, up to 49 calls in all.
                const std::size_t before = p.media.size();
                search_budget budget(60);
                // The search changes its argument, so it gets a copy; p stays as the reference for
                // the failure branch.
                packing next = p;
                if (search(next, row.sizes, capacity, budget, 100000, seed)) {
                    expect_valid(next, row.sizes, capacity);
                    EXPECT_EQ(next.media.size(), before - 1);
                    // The next call must start from a normalized packing, as the first one did.
                    // This comes after the checks, which look at what the search itself returned.
                    normalize_packing(next, row.sizes, capacity);
                    p = std::move(next);
                } else {
                    EXPECT_EQ(next.media, p.media) << "a failed search changed the packing";
                }
            }
            // The loop also ends when the seeds run out, and this is the check that then fails.
            EXPECT_EQ(p.media.size(), row.best_media);
        }
    }
}

TEST(global_local_search, same_seed_same_result_and_no_room_means_no_change) {
    const std::vector<std::uint64_t> sizes = exact_triplets(12, 1000, 21);
    const media_capacity capacity{1000, 1000};
    std::vector<std::size_t> units(sizes.size());
    std::iota(units.begin(), units.end(), 0);
    packing start = first_fit_decreasing(units, sizes, capacity);
    normalize_packing(start, sizes, capacity);
    for (const auto& [name, search] : searches) {
        SCOPED_TRACE(name);
        // Each run has its own copy and its own budget, so that nothing the first run changes or
        // spends can influence the second.
        packing a = start, b = start;
        search_budget budget_a(60), budget_b(60);
        const bool found_a = search(a, sizes, capacity, budget_a, 100000, 7);
        const bool found_b = search(b, sizes, capacity, budget_b, 100000, 7);
        // Only agreement is asked for here: two failures pass as well, provided both leave the
        // same packing behind.
        EXPECT_EQ(found_a, found_b);
        EXPECT_EQ(a.media, b.media);

        // Units larger than half a medium: every packing needs one medium per unit.
        const std::vector<std::uint64_t> large{60, 70, 80, 90};
        std::vector<std::size_t> large_units{0, 1, 2, 3};
        packing tight = first_fit_decreasing(large_units, large, capacity);
        normalize_packing(tight, large, capacity);
        const packing kept = tight;
        search_budget budget(60);
        EXPECT_FALSE(search(tight, large, capacity, budget, 2000, 1));
        EXPECT_EQ(tight.media, kept.media);
    }
}
