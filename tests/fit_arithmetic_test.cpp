// Permutation decoding, the sequential fill, the score comparison and the batch arithmetic.
#include "fit/fit_arithmetic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// Works on a copy, so the caller's string stays in its original order and can be compared with the
// result.
std::string decoded(const std::string& units, std::uint64_t p) {
    std::string order = units;
    apply_permutation(order.data(), static_cast<unsigned>(order.size()), p);
    return order;
}

// Each word carries its position in the list as its index, so the words start in the order of the
// sizes.
std::vector<PackedFile> words_of(const std::vector<std::uint64_t>& sizes) {
    std::vector<PackedFile> words;
    for (std::uint64_t i = 0; i < sizes.size(); ++i) words.push_back(make_packed_file(i, sizes[i]));
    return words;
}

}  // namespace

TEST(fit_arithmetic, decodes_permutation_indices) {
    // Entry p is the order for index p: index 0 brings the last unit to the front, and the last
    // index, 5, leaves the order unchanged.
    const char* three[] = {"cab", "cba", "bca", "acb", "bac", "abc"};
    for (std::uint64_t p = 0; p < 6; ++p) EXPECT_EQ(decoded("abc", p), three[p]) << p;
    EXPECT_EQ(decoded("abcd", 0), "dabc");
    EXPECT_EQ(decoded("abcd", 23), "abcd");
    EXPECT_EQ(decoded("", 0), "");
    EXPECT_EQ(decoded("a", 0), "a");
    // Every decoded order must be a rearrangement of the units, and the set must reach n! distinct
    // ones; together these show that no two indices below n! give the same order.
    for (unsigned n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        const std::string units = std::string("abcdef").substr(0, n);
        std::set<std::string> seen;
        for (std::uint64_t p = 0; p < permutation_count(n); ++p) {
            const std::string order = decoded(units, p);
            EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), units.begin()));
            seen.insert(order);
        }
        EXPECT_EQ(seen.size(), permutation_count(n));
        EXPECT_EQ(decoded(units, permutation_count(n) - 1), units);
    }
}

TEST(fit_arithmetic, fills_media_in_order) {
    struct case_row {
        const char* name;
        std::vector<std::uint64_t> sizes;
        std::uint64_t first, media, expect_media, expect_free;
    };
    // Free space is that of the last medium opened. In "no return to an earlier medium", 6 leaves
    // 4 on the first, 9 opens a second and leaves 1, and 3 opens a third and leaves 7, although
    // the first still had room. A first medium too small for any unit still counts.
    const case_row cases[] = {
        {"example", {5, 7, 3}, 10, 10, 2, 0},
        {"nothing", {}, 10, 20, 1, 10},
        {"one fits", {4}, 10, 20, 1, 6},
        {"one opens a medium", {15}, 10, 20, 2, 5},
        {"exact fit then size 0", {10, 0}, 10, 20, 1, 0},
        {"size 0 never opens", {0, 0, 0}, 0, 20, 1, 0},
        {"first medium smaller", {6, 6, 6}, 5, 12, 3, 6},
        {"first medium larger", {6, 6, 6}, 30, 12, 1, 12},
        {"no return to an earlier medium", {6, 9, 3}, 10, 10, 3, 7},
        {"whole media", {10, 10, 10}, 10, 10, 3, 0},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<PackedFile> words = words_of(row.sizes);
        const FitScore score = evaluate_fill(words.data(), static_cast<unsigned>(words.size()),
                                             {row.first, row.media});
        EXPECT_EQ(score_media(score), row.expect_media);
        EXPECT_EQ(score_free(score), row.expect_free);
    }
    const std::vector<PackedFile> example = words_of({5, 7, 3});
    // Pins the raw word, which the accessors above would hide: the media count, 2, sits in the top
    // byte and the free space, 0, below it.
    EXPECT_EQ(evaluate_fill(example.data(), 3, {10, 10}), 0x0200000000000000ull);
}

TEST(fit_arithmetic, packs_and_compares_words) {
    // Both fields at their largest value, so a spill from one into the other would show.
    const PackedFile word = make_packed_file(255, SIZE_MASK);
    EXPECT_EQ(packed_index(word), 255u);
    EXPECT_EQ(packed_size(word), SIZE_MASK);
    EXPECT_EQ(packed_index(make_packed_file(256 + 7, 3)), 7u);  // the index field wraps at 256

    // Fewer media win whatever the free space; only equal counts are decided by more free space.
    EXPECT_TRUE(is_better_fit(1, 0, 2, 100));
    EXPECT_TRUE(is_better_fit(2, 101, 2, 100));
    EXPECT_FALSE(is_better_fit(2, 100, 2, 100));  // equal scores keep the incumbent
    EXPECT_FALSE(is_better_fit(2, 99, 2, 100));
    EXPECT_FALSE(is_better_fit(3, 1000, 2, 0));
}

TEST(fit_arithmetic, counts_permutations_and_batches) {
    const std::uint64_t factorials[] = {1, 1, 2, 6, 24, 120, 720, 5040, 40320, 362880, 3628800};
    for (unsigned n = 0; n <= 10; ++n) EXPECT_EQ(permutation_count(n), factorials[n]) << n;

    EXPECT_EQ(batch_count(0), 0u);
    EXPECT_EQ(batch_count(1), 1u);
    EXPECT_EQ(batch_count(10), 1u);
    EXPECT_EQ(batch_count(11), 2u);
    // The last batch takes the remainder, 1 of 11, but is full when the count divides evenly, as
    // with 30.
    EXPECT_EQ(batch_files(11, 0), 10u);
    EXPECT_EQ(batch_files(11, 1), 1u);
    EXPECT_EQ(batch_files(30, 2), 10u);
}
