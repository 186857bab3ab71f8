// The exact batch search against a literal scoring of every index in blocks of 128.
#include "fit/exact_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Every index scored, grouped into blocks of 128 whose threads past n! evaluate index 0; each block
// keeps its first thread and then only strictly better ones, and block results are taken the same
// way in block order.
std::vector<batch_improvement> score_every_index(const std::vector<PackedFile>& words,
                                                 const media_capacity& capacity) {
    const unsigned n = static_cast<unsigned>(words.size());
    const std::uint64_t count = permutation_count(n);
    const std::uint64_t blocks = (count + 127) / 128;
    std::vector<batch_improvement> taken;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        batch_improvement block_best{};
        for (std::uint64_t thread = 0; thread < 128; ++thread) {
            const std::uint64_t idx = block * 128 + thread;
            const std::uint64_t p = idx < count ? idx : 0;
            PackedFile order[MAX_BATCH_FILES];
            std::copy(words.begin(), words.end(), order);
            apply_permutation(order, n, p);
            const FitScore score = evaluate_fill(order, n, capacity);
            const std::uint64_t media = score_media(score);
            const std::uint64_t free = score_free(score);
            if (thread == 0 || is_better_fit(media, free, block_best.media, block_best.free)) {
                block_best = {p, media, free};
            }
        }
        if (taken.empty() || is_better_fit(block_best.media, block_best.free, taken.back().media,
                                           taken.back().free)) {
            taken.push_back(block_best);
        }
    }
    return taken;
}

std::string describe(const std::vector<batch_improvement>& list) {
    std::ostringstream text;
    for (const batch_improvement& entry : list) {
        text << "(" << entry.permutation << ", " << entry.media << ", " << entry.free << ") ";
    }
    return text.str();
}

void expect_same(const std::vector<batch_improvement>& actual,
                 const std::vector<batch_improvement>& expected) {
    ASSERT_EQ(actual.size(), expected.size())
        << "actual " << describe(actual) << "\nexpected " << describe(expected);
    for (std::size_t k = 0; k < actual.size(); ++k) {
        SCOPED_TRACE("entry " + std::to_string(k));
        EXPECT_EQ(actual[k].permutation, expected[k].permutation);
        EXPECT_EQ(actual[k].media, expected[k].media);
        EXPECT_EQ(actual[k].free, expected[k].free);
    }
}

std::vector<PackedFile> pack(const std::vector<std::uint64_t>& sizes) {
    std::vector<PackedFile> words;
    for (std::size_t k = 0; k < sizes.size(); ++k) words.push_back(make_packed_file(k, sizes[k]));
    return words;
}

// How a random batch's sizes relate to the medium.
enum class shape {
    tiny,         // far below the medium: everything on one or two media
    small,        // up to an eighth of the medium
    mixed,        // anything up to the medium
    large,        // a third of the medium and more
    one_each,     // above half the medium and the first medium too small: n + 1 media always
    all_equal,    // one size for every unit: ties everywhere
    with_zeros,   // half of the units empty
    small_counts  // a medium of a few bytes: few distinct scores, many ties across blocks
};
constexpr shape shapes[] = {shape::tiny,       shape::small,       shape::mixed,
                            shape::large,      shape::one_each,    shape::all_equal,
                            shape::with_zeros, shape::small_counts};

struct random_batch {
    std::vector<PackedFile> words;
    media_capacity capacity;
};

random_batch make_batch(unsigned n, shape kind, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto uniform = [&](std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random);
    };
    const std::uint64_t medium =
        kind == shape::small_counts ? uniform(1, 24) : uniform(1000, 10'000'000'000ull);
    std::uint64_t low = 0;
    std::uint64_t high = medium;
    if (kind == shape::tiny) high = medium / 1000;
    if (kind == shape::small) high = medium / 8;
    if (kind == shape::large) low = medium / 3;
    if (kind == shape::one_each) low = medium / 2 + 1;
    const std::uint64_t same = uniform(0, medium);
    std::vector<std::uint64_t> sizes(n);
    for (std::uint64_t& size : sizes) {
        const bool empty = kind == shape::with_zeros && uniform(0, 1) == 0;
        size = kind == shape::all_equal ? same : empty ? 0 : uniform(low, high);
    }
    // The first medium: empty, partly used, exactly one medium, or larger than the others.
    const std::uint64_t firsts[] = {0, uniform(0, medium), medium, uniform(medium + 1, 3 * medium)};
    std::uint64_t first = firsts[uniform(0, 3)];
    if (kind == shape::one_each) first = uniform(0, medium / 2);
    return {pack(sizes), {first, medium}};
}

TEST(exact_search, matches_hand_worked_batches) {
    struct case_row {
        const char* name;
        std::vector<std::uint64_t> sizes;
        media_capacity capacity;
        std::vector<batch_improvement> expected;
    };
    const case_row cases[] = {
        // Index 0 puts 10 first (3 media, 5 free); index 1 keeps 5, 10 (2 media, 0 free).
        {"two units keep the two-media order", {5, 10}, {5, 10}, {{1, 2, 0}}},
        {"one unit fits the first medium", {3}, {5, 10}, {{0, 1, 2}}},
        {"one unit opens a medium", {7}, {5, 10}, {{0, 2, 3}}},
        // Orders c a b, c b a, b c a, ...: index 1 (3, 7, 5) is the first to leave 5 free.
        {"three units, first of equal scores", {5, 7, 3}, {10, 10}, {{1, 2, 5}}},
        // Every order needs a medium per unit; index 0 is first with the best free space.
        {"each unit on its own medium", {6, 6}, {5, 10}, {{0, 3, 4}}},
        {"empty units", {0, 0, 0}, {0, 10}, {{0, 1, 0}}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<PackedFile> words = pack(row.sizes);
        expect_same(
            exact_batch_search(words.data(), static_cast<unsigned>(words.size()), row.capacity),
            row.expected);
        expect_same(score_every_index(words, row.capacity), row.expected);
    }
}

TEST(exact_search, equals_every_index_scored_on_random_batches) {
    // Cases per batch size: all of them for small n, a few where scoring every index is costly.
    const unsigned cases_for[] = {0, 40, 80, 160, 160, 160, 400, 200, 40, 16, 8};
    std::size_t several_lines = 0;
    std::size_t three_or_more_lines = 0;
    for (unsigned n = 1; n <= MAX_BATCH_FILES; ++n) {
        for (unsigned k = 0; k < cases_for[n]; ++k) {
            const std::uint64_t seed = n * 100'000ull + k;
            const shape kind = shapes[k % (sizeof shapes / sizeof shapes[0])];
            const random_batch batch = make_batch(n, kind, seed);
            SCOPED_TRACE("seed " + std::to_string(seed) + ", n " + std::to_string(n) + ", shape " +
                         std::to_string(static_cast<int>(kind)) + ", medium " +
                         std::to_string(batch.capacity.others) + ", first " +
                         std::to_string(batch.capacity.first));
            const std::vector<batch_improvement> expected =
                score_every_index(batch.words, batch.capacity);
            expect_same(exact_batch_search(batch.words.data(), n, batch.capacity), expected);
            if (expected.size() > 1) ++several_lines;
            if (expected.size() > 2) ++three_or_more_lines;
        }
    }
    // The batches must exercise the search beyond the first block.
    EXPECT_GT(several_lines, 100u);
    EXPECT_GT(three_or_more_lines, 25u);
}

TEST(exact_search, finds_winners_in_a_last_block_with_threads_past_the_end) {
    // Six units: block 5 holds indices 640-719 and 48 threads that evaluate index 0.
    struct case_row {
        std::vector<std::uint64_t> sizes;
        media_capacity capacity;
    };
    const case_row cases[] = {
        {{16, 6, 14, 6, 1, 13}, {12, 19}},
        {{24, 7, 1, 5, 15, 11}, {14, 42}},
        {{12, 19, 8, 2, 27, 7}, {15, 27}},
        {{6, 18, 13, 9, 8, 4}, {19, 35}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE("medium " + std::to_string(row.capacity.others) + ", first " +
                     std::to_string(row.capacity.first));
        const std::vector<PackedFile> words = pack(row.sizes);
        const std::vector<batch_improvement> expected = score_every_index(words, row.capacity);
        EXPECT_GE(expected.back().permutation, 640u);
        expect_same(exact_batch_search(words.data(), 6, row.capacity), expected);
    }
}

TEST(exact_search, needs_a_medium_per_unit_in_full_batches) {
    // Ten units each above half the medium, the first medium too small for any: 11 media always.
    // Only the last unit decides the free space, so equal scores fill many blocks.
    const std::vector<PackedFile> words =
        pack({600, 900, 700, 1000, 650, 999, 800, 1000, 720, 501});
    const std::vector<batch_improvement> expected = score_every_index(words, {400, 1000});
    EXPECT_EQ(expected.back().media, 11u);
    expect_same(exact_batch_search(words.data(), 10, {400, 1000}), expected);
}

}  // namespace
