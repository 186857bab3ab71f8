// The fit kernel's sequential form and the CPU device's launch against a literal reference.
#include "fit/fit_kernel.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "fit/cpu_device.hpp"

namespace {

struct batch_case {
    std::vector<PackedFile> words;  // always ten; the first file_cnt belong to the batch
    unsigned file_cnt;
    media_capacity capacity;  // the batch's open medium holds capacity.first
};

// result_buf of one launch, written out plainly from the kernel's description: every thread
// decodes and fills its own copy, and the block keeps the first best score it meets.
std::vector<std::uint64_t> reference_result_buf(const batch_case& c, std::uint64_t base,
                                                std::uint64_t blocks) {
    const std::uint64_t permutations = permutation_count(c.file_cnt);
    std::vector<std::uint64_t> result(2 * blocks);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        std::uint64_t best_media = 0, best_free = 0, best_index = 0;
        for (std::uint32_t t = 0; t < 128; ++t) {
            const std::uint32_t global = static_cast<std::uint32_t>(128 * b + t);
            const std::uint64_t idx = base + global;
            const std::uint64_t p = idx >= permutations ? base : idx;
            std::vector<std::uint64_t> sizes;
            for (unsigned i = 0; i < c.file_cnt; ++i) sizes.push_back(c.words[i] & SIZE_MASK);
            std::uint64_t q = p;
            for (unsigned i = 0; i < c.file_cnt; ++i) {
                std::swap(sizes[i], sizes[q % (i + 1)]);
                q /= i + 1;
            }
            std::uint64_t media = 1, free = c.capacity.first;
            for (std::uint64_t size : sizes) {
                if (free < size) {
                    ++media;
                    free = c.capacity.others - size;
                } else {
                    free -= size;
                }
            }
            if (t == 0 || media < best_media || (media == best_media && free > best_free)) {
                best_media = media;
                best_free = free;
                best_index = p;
            }
        }
        result[b] = (best_media << 56) | best_free;
        result[blocks + b] = best_index;
    }
    return result;
}

std::vector<std::uint64_t> sequential_result_buf(const batch_case& c, std::uint64_t base,
                                                 std::uint64_t blocks) {
    std::vector<std::uint64_t> result(2 * blocks);
    for (std::uint64_t b = 0; b < blocks; ++b) {
        run_block_sequential(c.words.data(), base, permutation_count(c.file_cnt), c.file_cnt,
                             c.capacity, static_cast<std::uint32_t>(b),
                             static_cast<std::uint32_t>(blocks), result.data());
    }
    return result;
}

// Sizes from a thousandth of the medium up to all of it; the words past file_cnt are noise the
// kernel must ignore.
batch_case random_batch(std::mt19937_64& rng, unsigned file_cnt) {
    const std::uint64_t medium = 1000 + rng() % 4702989189ull;
    const std::uint64_t largest = std::max<std::uint64_t>(1, medium >> (rng() % 11));
    batch_case c{{}, file_cnt, {rng() % (medium + 1), medium}};
    for (unsigned i = 0; i < MAX_BATCH_FILES; ++i) {
        const std::uint64_t size = i < file_cnt ? rng() % (largest + 1) : rng() & SIZE_MASK;
        c.words.push_back(make_packed_file(i, size));
    }
    return c;
}

}  // namespace

TEST(fit_kernel, thread_permutation_clamps_surplus_threads_to_the_base) {
    struct row {
        std::uint32_t global_thread;
        std::uint64_t base, permutations, expected;
    };
    const row rows[] = {
        {0, 0, 1, 0},
        {1, 0, 1, 0},
        {127, 0, 1, 0},
        {719, 0, 720, 719},
        {720, 0, 720, 0},
        {767, 0, 720, 0},
        {0, 32768, 40320, 32768},
        {7551, 32768, 40320, 40319},
        {7552, 32768, 40320, 32768},
        {4294967295u, 0, 3628800, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.global_thread << " base " << r.base);
        EXPECT_EQ(thread_permutation(r.global_thread, r.base, r.permutations), r.expected);
    }
}

TEST(fit_kernel, block_reduction_keeps_the_first_best_score_it_meets) {
    struct row {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> scores;  // media, free per thread
        std::uint64_t media, free, index;
    };
    const row rows[] = {
        {"every thread needs one medium more than the units",
         {{4, 5}, {4, 7}, {4, 7}, {4, 2}},
         4,
         7,
         101},
        {"best fills the media exactly", {{3, 1}, {2, 0}, {2, 0}, {3, 9}}, 2, 0, 101},
        {"thread 0 best", {{1, 9}, {1, 9}, {2, 99}, {1, 8}}, 1, 9, 100},
        {"fewer media beat more free", {{2, 900}, {2, 901}, {1, 0}, {2, 999}}, 1, 0, 102},
        {"last thread best", {{2, 1}, {2, 2}, {2, 3}, {2, 4}}, 2, 4, 103},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::uint64_t> block_results(8);
        for (std::uint32_t t = 0; t < 4; ++t) {
            block_results[t] = make_fit_score(r.scores[t].first, r.scores[t].second);
            block_results[4 + t] = 100 + t;
        }
        // Block 1 of 3: only slots 1 and 4 may change.
        std::vector<std::uint64_t> result_buf(6, 0xDEAD);
        reduce_block(block_results.data(), 4, 1, 3, result_buf.data());
        EXPECT_EQ(result_buf, (std::vector<std::uint64_t>{0xDEAD, make_fit_score(r.media, r.free),
                                                          0xDEAD, 0xDEAD, r.index, 0xDEAD}));
    }
}

TEST(fit_kernel, one_unit_batch_every_thread_evaluates_index_zero) {
    const std::vector<std::uint64_t> words = {make_packed_file(0, 7), 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct row {
        std::uint64_t first, media, free;
    };
    for (const row& r : {row{10, 1, 3}, row{7, 1, 0}, row{6, 2, 3}}) {
        SCOPED_TRACE(r.first);
        std::vector<std::uint64_t> result_buf(2);
        run_block_sequential(words.data(), 0, 1, 1, {r.first, 10}, 0, 1, result_buf.data());
        EXPECT_EQ(result_buf, (std::vector<std::uint64_t>{make_fit_score(r.media, r.free), 0}));
    }
}

// A block past the last ordering: indices 640..719 and 48 threads clamped to index 0. The
// orderings that put the large last unit first score best (2 media, 5 free); index 0 is one of
// them and none of 640..719 is, so the clamped threads win the last block.
TEST(fit_kernel, clamped_threads_win_the_last_block_only_when_strictly_better) {
    batch_case c{
        {make_packed_file(0, 1), make_packed_file(1, 1), make_packed_file(2, 1),
         make_packed_file(3, 1), make_packed_file(4, 1), make_packed_file(5, 9), 0, 0, 0, 0},
        6,
        {9, 10}};
    const auto result = sequential_result_buf(c, 0, 6);
    EXPECT_EQ(result, reference_result_buf(c, 0, 6));
    EXPECT_EQ(result[5], make_fit_score(2, 5));
    EXPECT_EQ(result[6 + 5], 0u);
    // Block 0 holds index 0 itself: the same score, reached first by thread 0.
    EXPECT_EQ(result[0], make_fit_score(2, 5));
    EXPECT_EQ(result[6 + 0], 0u);
}

TEST(fit_kernel, sequential_form_matches_the_reference_on_random_batches) {
    std::mt19937_64 rng(20261222);
    for (unsigned n = 1; n <= MAX_BATCH_FILES; ++n) {
        for (int trial = 0; trial < 6; ++trial) {
            const batch_case c = random_batch(rng, n);
            SCOPED_TRACE(testing::Message() << "n " << n << " trial " << trial << " first "
                                            << c.capacity.first << " media " << c.capacity.others);
            const std::uint64_t blocks = block_count(permutation_count(n));
            if (n <= 8) {
                ASSERT_EQ(sequential_result_buf(c, 0, blocks), reference_result_buf(c, 0, blocks));
            } else {
                // The full grid is too large to hold twice against a slow reference; the CPU launch
                // test below covers the rest. Here: the first blocks, the last one, and a base
                // that pushes the tail past the end.
                const std::uint64_t base = permutation_count(n) - 300;
                ASSERT_EQ(sequential_result_buf(c, base, 3), reference_result_buf(c, base, 3));
                ASSERT_EQ(sequential_result_buf(c, 0, 40), reference_result_buf(c, 0, 40));
            }
            if (n >= 7) {
                // A later base, as a launch from a multiple of 32768 would have.
                const std::uint64_t base = 32768 % permutation_count(n);
                ASSERT_EQ(sequential_result_buf(c, base, 8), reference_result_buf(c, base, 8));
            }
        }
    }
}

TEST(fit_kernel, cpu_launch_matches_the_sequential_form_for_any_worker_count) {
    std::mt19937_64 rng(7);
    for (unsigned n : {1u, 5u, 7u, 8u, 10u}) {
        const batch_case c = random_batch(rng, n);
        const std::uint64_t blocks = block_count(permutation_count(n));
        const auto expected = sequential_result_buf(c, 0, blocks);
        for (unsigned workers : {1u, 3u, 0u}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " workers " << workers);
            std::vector<std::uint64_t> result(2 * blocks, 0xDEAD);
            cpu_launch_fit_kernel(c.words.data(), blocks, 0, permutation_count(n), n, result.data(),
                                  c.capacity, workers);
            ASSERT_EQ(result, expected);
        }
    }
}
