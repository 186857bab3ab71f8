// The global search against an exhaustive reference, the first-medium rule, and the replay of
// the order it returns.
#include "global/global_pack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <numeric>
#include <random>
#include <thread>

#include "fit/fit_arithmetic.hpp"
#include "global/relaxation_lp.hpp"
#include "global_test_instances.hpp"
#include "report/media_layout.hpp"

namespace {

struct fill_score {
    std::uint64_t media, free;
};

// The sequential fill of an order, as the report replays it.
fill_score replay(const std::vector<std::size_t>& order, const std::vector<std::uint64_t>& sizes,
                  std::uint64_t first, std::uint64_t media) {
    std::vector<SourceItem> units;
    for (const std::uint64_t s : sizes) units.push_back(SourceItem{"u", s});
    const std::vector<std::uint64_t> numbers(order.begin(), order.end());
    const std::vector<medium_layout> layout = replay_layout(numbers, units, {first, media});
    if (layout.empty()) return {1, first};  // no units: the fill still counts medium 1
    return {layout.size(), layout.back().free};
}

// The best score over every order, by evaluate_fill.
fill_score exhaustive_best(const std::vector<std::uint64_t>& sizes, std::uint64_t first,
                           std::uint64_t media) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    fill_score best{~0ull, 0};
    std::vector<PackedFile> words(sizes.size());
    do {
        for (std::size_t i = 0; i < order.size(); ++i)
            words[i] = make_packed_file(i, sizes[order[i]]);
        const FitScore s =
            evaluate_fill(words.data(), static_cast<unsigned>(words.size()), {first, media});
        if (is_better_fit(score_media(s), score_free(s), best.media, best.free)) {
            best = {score_media(s), score_free(s)};
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

void expect_valid_order(const global_pack_result& r, const std::vector<std::uint64_t>& sizes,
                        std::uint64_t first, std::uint64_t media) {
    std::vector<std::size_t> sorted = r.order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> all(sizes.size());
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(sorted, all) << "order is not a permutation of the units";
    const fill_score replayed = replay(r.order, sizes, first, media);
    EXPECT_EQ(replayed.media, r.media);
    EXPECT_EQ(replayed.free, r.last_free);
    EXPECT_LE(r.lower_bound, r.media);
    EXPECT_EQ(r.media_optimal, r.media == r.lower_bound);
    EXPECT_TRUE(!r.free_optimal || r.media_optimal);
}

global_pack_result pack(const std::vector<std::uint64_t>& sizes, std::uint64_t first,
                        std::uint64_t media, double seconds = 10) {
    return global_pack(sizes, {first, media}, seconds, {});
}

}  // namespace

TEST(global_pack, matches_exhaustive_reference_on_random_instances) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 400; ++round) {
        const std::uint64_t media = std::vector<std::uint64_t>{10, 100, 1000}[rng() % 3];
        const std::uint64_t first_choice = rng() % 4;
        const std::uint64_t first = first_choice == 0   ? media
                                    : first_choice == 1 ? rng() % media          // smaller
                                    : first_choice == 2 ? media + rng() % media  // larger
                                                        : 0;
        const std::size_t n = 1 + rng() % 8;
        std::vector<std::uint64_t> sizes;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t kind = rng() % 10;
            sizes.push_back(kind == 0 ? 0 : kind == 1 ? media : 1 + rng() % media);
        }
        SCOPED_TRACE("round " + std::to_string(round) + " first " + std::to_string(first) +
                     " media " + std::to_string(media) + " sizes " +
                     ::testing::PrintToString(sizes));
        const fill_score best = exhaustive_best(sizes, first, media);
        const global_pack_result r = pack(sizes, first, media);
        expect_valid_order(r, sizes, first, media);
        EXPECT_EQ(r.media, best.media);
        EXPECT_EQ(r.last_free, best.free);
        EXPECT_TRUE(r.media_optimal);
        EXPECT_TRUE(r.free_optimal);
    }
}

TEST(global_pack, first_medium_zero_units_and_full_units) {
    struct case_row {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::uint64_t first, media;
        std::uint64_t expect_media, expect_free;
        std::vector<std::uint64_t> loads;  // bytes on each medium of the replay
    };
    const case_row cases[] = {
        {"larger first medium takes two", {6, 6, 6, 6}, 12, 10, 3, 4, {12, 6, 6}},
        {"larger first medium takes all", {6, 6, 6}, 20, 10, 1, 2, {18}},
        {"smaller first medium", {6, 4, 4}, 5, 10, 2, 0, {4, 10}},
        {"first medium too small for any unit", {3, 3}, 2, 10, 2, 4, {0, 6}},
        {"first medium of zero bytes", {3, 3, 0}, 0, 10, 2, 4, {0, 6}},
        {"zero-size units only", {0, 0}, 10, 10, 1, 10, {0}},
        {"no units", {}, 7, 10, 1, 7, {}},
        {"zero-size units among others", {0, 5, 0, 5}, 10, 10, 1, 0, {10}},
        {"units the size of the medium", {10, 3, 10}, 10, 10, 3, 7, {10, 10, 3}},
        {"a full unit beside a larger first", {10, 3, 10}, 13, 10, 2, 0, {13, 10}},
        {"small first medium filled exactly", {7, 5, 4, 3}, 9, 10, 2, 0, {9, 10}},
        {"last medium lightened", {5, 5, 6, 4, 1}, 10, 10, 3, 9, {10, 10, 1}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const global_pack_result r = pack(row.sizes, row.first, row.media);
        expect_valid_order(r, row.sizes, row.first, row.media);
        EXPECT_EQ(r.media, row.expect_media);
        EXPECT_EQ(r.last_free, row.expect_free);
        EXPECT_TRUE(r.free_optimal);
        std::vector<SourceItem> units;
        for (const std::uint64_t s : row.sizes) units.push_back(SourceItem{"u", s});
        std::vector<std::uint64_t> loads;
        for (const medium_layout& m :
             replay_layout({r.order.begin(), r.order.end()}, units, {row.first, row.media})) {
            std::uint64_t load = 0;
            for (const std::uint64_t u : m.units) load += row.sizes[u];
            loads.push_back(load);
        }
        EXPECT_EQ(loads, row.loads);
    }
}

TEST(global_pack, finds_exact_triplets_and_is_deterministic) {
    const std::uint64_t media = 1000000;
    const std::vector<std::uint64_t> sizes = exact_triplets(14, media, 11);
    const global_pack_result r = pack(sizes, media, media);
    expect_valid_order(r, sizes, media, media);
    EXPECT_EQ(r.media, 14u);
    EXPECT_EQ(r.last_free, 0u);
    EXPECT_TRUE(r.free_optimal);
    EXPECT_EQ(pack(sizes, media, media).order, r.order);
}

TEST(global_pack, time_limit_still_gives_a_valid_layout) {
    // 300 units between a fifth and a half of the medium with a large capacity: far too many
    // ways to fill a medium to settle in no time.
    std::mt19937_64 rng(3);
    const std::uint64_t media = 100000;
    std::vector<std::uint64_t> sizes;
    for (int i = 0; i < 300; ++i) sizes.push_back(media / 5 + rng() % (media / 2 - media / 5));
    for (const double seconds : {0.0, 0.01}) {
        SCOPED_TRACE(seconds);
        const global_pack_result r = pack(sizes, media / 3, media, seconds);
        expect_valid_order(r, sizes, media / 3, media);
        EXPECT_FALSE(r.free_optimal && seconds == 0.0);
    }
}

TEST(global_pack, reports_progress_lines) {
    std::vector<std::wstring> lines;
    const global_pack_result r = global_pack(
        {6, 6, 4, 4}, {10, 10}, 10, [&](const std::wstring& line) { lines.push_back(line); });
    EXPECT_EQ(r.media, 2u);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), L"lower bound: 2 media");
    EXPECT_EQ(lines[1],
              L"layout: 2 media, 0 bytes free on the last (first-fit and best-fit decreasing)");
    EXPECT_EQ(lines[lines.size() - 2], L"media count proven optimal");
    EXPECT_EQ(lines.back(), L"free space on the last medium proven maximal");
}

TEST(global_pack, third_and_quarter_units_are_proven_at_once) {
    // 120 units just above a third and 180 just above a quarter: no medium holds four, so 100
    // media are needed, and every medium holds three, the last at least the three smallest.
    const std::uint64_t media = 4700000000;
    std::mt19937_64 rng(12);
    std::vector<std::uint64_t> sizes;
    for (int i = 0; i < 300; ++i) sizes.push_back(media / (i < 120 ? 3 : 4) + 1 + rng() % 1000);
    const global_pack_result r = global_pack(sizes, {media, media}, 60, {});
    expect_valid_order(r, sizes, media, media);
    EXPECT_EQ(r.media, 100u);
    EXPECT_EQ(r.bound_by, media_bound_source::cardinality);
    std::vector<std::uint64_t> rising = sizes;
    std::sort(rising.begin(), rising.end());
    EXPECT_EQ(r.last_free, media - rising[0] - rising[1] - rising[2]);
    EXPECT_TRUE(r.free_optimal);
    EXPECT_EQ(r.ended, search_end::proven);
}

TEST(global_pack, a_search_ended_by_its_effort_rule_gives_the_same_plan_under_load) {
    // 500 files on media of a few dozen files each: the media count is proven at once and the
    // last medium's search ends by the effort rule, long before the limit.
    std::mt19937_64 rng(5);
    const std::uint64_t media = 100000000;
    std::vector<std::uint64_t> sizes;
    for (int i = 0; i < 500; ++i) sizes.push_back(10000 + rng() % 20000000);
    // The effort of a 4 s limit (a longer one would buy a larger floor) under a clock generous
    // enough for a sanitized build on a loaded machine.
    const search_limit limit(600, 4);
    const global_pack_result idle = global_pack(sizes, {media, media}, limit, {});
    ASSERT_EQ(idle.ended, search_end::effort_rule);
    // Again twice at once, beside a thread that keeps a core busy.
    std::atomic<bool> stop{false};
    std::thread busy([&]() {
        for (volatile std::uint64_t spin = 0; !stop; spin = spin + 1) {
        }
    });
    global_pack_result loaded[2];
    std::thread other([&]() { loaded[1] = global_pack(sizes, {media, media}, limit, {}); });
    loaded[0] = global_pack(sizes, {media, media}, limit, {});
    other.join();
    stop = true;
    busy.join();
    for (const global_pack_result& r : loaded) {
        EXPECT_EQ(r.order, idle.order);
        EXPECT_EQ(r.steps, idle.steps);
        EXPECT_EQ(r.ended, search_end::effort_rule);
    }
}

TEST(global_pack, a_large_list_keeps_its_time_limit) {
    // 200,000 units of 1 MB to 3 GB on DVD-5, about 64,000 media: every phase must stop at the
    // limit. The multiple is generous; the precise figure is the benchmark's.
    std::mt19937_64 rng(200000);
    const std::uint64_t media = 4702989189ull;
    std::vector<std::uint64_t> sizes(200000);
    for (auto& s : sizes) s = 1000000 + rng() % 3000000000ull;
    const double limit = 0.5;
    const auto start = std::chrono::steady_clock::now();
    const global_pack_result r = global_pack(sizes, {media, media}, limit, {});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    expect_valid_order(r, sizes, media, media);
    EXPECT_EQ(r.ended, search_end::time_limit);
    EXPECT_LT(seconds, 20 * limit);
}

TEST(global_pack, the_bounds_taken_beside_first_fit_are_those_taken_after_it) {
    // 150,000 units, 60,000 just above a third of a DVD and 90,000 just above a quarter: no
    // medium holds four, so only the cardinality bound proves first-fit's 50,000 media. On one
    // worker the bounds follow first-fit; on four, on a list this long, they run beside it.
    std::mt19937_64 rng(26);
    const std::uint64_t media = 4702989189ull;
    std::vector<std::uint64_t> sizes(150000);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        sizes[i] = media / (i % 5 < 2 ? 3 : 4) + 1 + rng() % 1000000;
    }
    const global_pack_result one = global_pack(sizes, {media, media}, 60, {}, {}, 1);
    const global_pack_result four = global_pack(sizes, {media, media}, 60, {}, {}, 4);
    for (const global_pack_result* r : {&one, &four}) {
        EXPECT_EQ(r->media, 50000u);
        EXPECT_EQ(r->lower_bound, 50000u);
        EXPECT_EQ(r->bound_by, media_bound_source::cardinality);
        EXPECT_EQ(r->ended, search_end::proven);
    }
    EXPECT_EQ(four.order, one.order);
    EXPECT_EQ(four.steps, one.steps);
}

TEST(global_pack, one_worker_and_four_give_the_same_plan) {
    // Every medium exactly full, first-fit decreasing a medium more. In the first the local
    // search finds the rest; in the second only the dives that run side by side do.
    std::mt19937_64 rng(3);
    std::vector<std::uint64_t> local;
    for (std::size_t m = 0; m < 30; ++m) {
        std::uint64_t room = 1000;
        const std::size_t parts = 4 + m % 2;
        for (std::size_t k = 1; k < parts; ++k) {
            const std::uint64_t s = 150 + rng() % (room / (parts - k + 1) - 150 + 60);
            local.push_back(s);
            room -= s;
        }
        local.push_back(room);
    }
    std::shuffle(local.begin(), local.end(), rng);
    const std::vector<std::uint64_t> dived{
        519,  698, 560,  466, 655,  319,  512,  892,  336,  473, 468, 726,  648,  770,  722,
        556,  723, 597,  764, 763,  1306, 1289, 331,  1223, 952, 831, 884,  443,  979,  452,
        855,  731, 1097, 642, 867,  1176, 427,  437,  880,  468, 906, 1441, 1519, 579,  663,
        702,  536, 714,  802, 1470, 1047, 520,  887,  557,  461, 427, 402,  1294, 1539, 1211,
        958,  969, 738,  879, 524,  554,  1994, 464,  833,  844, 525, 869,  470,  463,  729,
        1277, 709, 305,  614, 815,  620,  1145, 1116, 511,  961};
    struct case_row {
        const std::vector<std::uint64_t>& sizes;
        std::uint64_t media, expect_media;
        layout_heuristic found_by;
    };
    const case_row cases[] = {{local, 1000, 30, layout_heuristic::exchanges},
                              {dived, 3000, 22, layout_heuristic::relaxation_dive}};
    for (const case_row& row : cases) {
        // Without an LP solver in the build there is no dive.
        if (row.found_by == layout_heuristic::relaxation_dive && !master_lp_available()) continue;
        SCOPED_TRACE(row.expect_media);
        const media_capacity capacity{row.media, row.media};
        const global_pack_result one = global_pack(row.sizes, capacity, 60, {}, {}, 1);
        const global_pack_result four = global_pack(row.sizes, capacity, 60, {}, {}, 4);
        expect_valid_order(one, row.sizes, row.media, row.media);
        EXPECT_EQ(one.media, row.expect_media);
        EXPECT_EQ(one.ended, search_end::proven);
        EXPECT_EQ(one.found_by, row.found_by);
        EXPECT_EQ(four.order, one.order);
        EXPECT_EQ(four.steps, one.steps);
        EXPECT_EQ(four.found_by, one.found_by);
        EXPECT_EQ(four.ended, one.ended);
    }
}
