// fit_files: batches, winners, carried free space, the verbose lines and the failure sites.
#include "fit/fit_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fit/fit_kernel.hpp"
#include "fit_test_runtime.hpp"
#include "run_exit.hpp"
#include "text/text.hpp"

namespace {

// Runs fit_files against a test runtime, then compares the reordered words, the captured lines and
// the launches the runtime recorded with what is expected. run_fit carries one call through: it
// numbers the units, captures stdout, catches a run_exit and hands everything back in one outcome.
// Expected values come either from rows worked by hand or from reference_fit, a slow search over
// all orderings of each batch. Batches depend on each other, because the free space left by one
// batch's winner is where the next one starts, so a wrong winner early on also shows in later
// batches.
struct fit_outcome {
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
    std::string out;
    std::optional<run_exit> ended;
};

// Each word gets its position as index, cut to the low 8 bits, so position 256 gets index 0 again
// and only the unit numbers can tell it from position 0.
std::vector<PackedFile> words_of(const std::vector<std::uint64_t>& sizes) {
    std::vector<PackedFile> words;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        words.push_back(make_packed_file(i & 0xFF, sizes[i]));
    return words;
}

// The words are taken by value, so the caller's vector keeps the original order and can serve as
// the expected value afterwards.
fit_outcome run_fit(fit_test_runtime& runtime, std::vector<PackedFile> words,
                    const media_capacity& capacity, bool verbose) {
    fit_outcome outcome;
    outcome.unit_numbers.resize(words.size());
    // Unit k starts at position k, so after the run unit_numbers[k] tells which original unit
    // ended up at position k.
    std::iota(outcome.unit_numbers.begin(), outcome.unit_numbers.end(), 0);
    testing::internal::CaptureStdout();
    try {
        fit_files(runtime, words.data(), outcome.unit_numbers.data(), words.size(), capacity,
                  verbose);
    } catch (const run_exit& ended) {
        // The exit is stored rather than passed on, so that the capture below is still closed; a
        // capture left open would make the next CaptureStdout fail.
        outcome.ended = ended;
    }
    outcome.out = testing::internal::GetCapturedStdout();
    // Copied on the failure path as well, which lets a test check that a run that ended early left
    // the words in their old order.
    outcome.words = words;
    return outcome;
}

std::string batch_line(std::uint64_t b, std::uint64_t batches, std::uint64_t files,
                       std::uint64_t permutations) {
    return "Batch: " + std::to_string(b) + "/" + std::to_string(batches) +
           "  Files: " + std::to_string(files) + "  Permutations: " + std::to_string(permutations) +
           "\n";
}
std::string best_line(std::uint64_t permutation, std::uint64_t media, std::uint64_t free) {
    return "New best fit: Permutation: " + std::to_string(permutation) +
           "  Media: " + std::to_string(media) + "  Free: " + std::to_string(free) + "\n";
}

// Works on its own copy, so the result can be compared with the words a run reordered in place.
std::vector<PackedFile> permuted(std::vector<PackedFile> words, std::uint64_t p) {
    apply_permutation(words.data(), static_cast<unsigned>(words.size()), p);
    return words;
}

// The driver's outcome written out from its description: per batch, each 128-index block keeps
// its first best score (surplus threads repeat index 0), the blocks are read in order, the first
// result is taken and later ones only when strictly better.
struct reference_run {
    std::vector<PackedFile> words;
    std::string out;
    std::vector<std::uint64_t> carried;  // free value each batch starts from
};
// Each batch is evaluated from its own ten-word slice, which is reordered in place only after its
// search is done; later slices are still in input order when their turn comes.
reference_run reference_fit(std::vector<PackedFile> words, const media_capacity& capacity) {
    reference_run run;
    // Rounds up: 11 words give 2 batches of 10 and 1, and no words give no batch.
    const std::uint64_t batches = (words.size() + 9) / 10;
    std::uint64_t free = capacity.first;
    for (std::uint64_t b = 0; b < batches; ++b) {
        run.carried.push_back(free);
        const unsigned n =
            static_cast<unsigned>(std::min<std::uint64_t>(10, words.size() - 10 * b));
        const std::uint64_t permutations = permutation_count(n);
        run.out += batch_line(b + 1, batches, n, permutations);
        std::optional<std::pair<FitScore, std::uint64_t>> best;
        // The last block may be only partly filled: six files have 720 orderings, so blocks 0 to 5
        // run and block 5 starts at 640.
        for (std::uint64_t block = 0; block * 128 < permutations; ++block) {
            std::optional<std::pair<FitScore, std::uint64_t>> block_best;
            for (std::uint64_t t = 0; t < 128; ++t) {
                // For six files, threads 80 to 127 of block 5 would reach 720 to 767 and evaluate
                // index 0 instead. They still take part in the block's reduction, so they can win
                // it.
                const std::uint64_t p = block * 128 + t < permutations ? block * 128 + t : 0;
                std::vector<PackedFile> order(words.begin() + 10 * b, words.begin() + 10 * b + n);
                apply_permutation(order.data(), n, p);
                const FitScore score = evaluate_fill(order.data(), n, {free, capacity.others});
                // The first thread is taken unconditionally and a tie changes nothing, so among
                // equal scores the block keeps the one met first.
                if (!block_best ||
                    is_better_fit(score_media(score), score_free(score),
                                  score_media(block_best->first), score_free(block_best->first)))
                    block_best = {score, p};
            }
            // The same rule between blocks: a block that only equals the best so far neither
            // replaces it nor adds a line.
            if (!best ||
                is_better_fit(score_media(block_best->first), score_free(block_best->first),
                              score_media(best->first), score_free(best->first))) {
                best = block_best;
                run.out +=
                    best_line(best->second, score_media(best->first), score_free(best->first));
            }
        }
        // Index best->second counts orderings of the slice as it was during the search, so it may
        // be applied only once, after the last block.
        apply_permutation(words.data() + 10 * b, n, best->second);
        // Only the free space is carried over; the media count starts again at 1 in the next
        // batch.
        free = score_free(best->first);
    }
    run.words = words;
    return run;
}

// Sizes lie between 1 and largest inclusive, so no unit is empty. The generator is passed by
// reference, so successive calls give different sizes and the order of the calls matters.
std::vector<std::uint64_t> random_sizes(std::mt19937_64& rng, std::size_t count,
                                        std::uint64_t largest) {
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < count; ++i) sizes.push_back(1 + rng() % largest);
    return sizes;
}

}  // namespace

TEST(fit_search, count_zero_allocates_the_buffers_and_prints_nothing) {
    fit_test_runtime runtime;
    const fit_outcome outcome = run_fit(runtime, {}, {100, 100}, true);
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.out, "");
    // The buffers are requested even though there is no batch to use them, and live_buffers below
    // shows that both were given back.
    EXPECT_EQ(runtime.host_allocations, 1);
    EXPECT_EQ(runtime.device_allocations, 1);
    EXPECT_EQ(runtime.live_buffers, 0);
    EXPECT_TRUE(runtime.launches.empty());
}

TEST(fit_search, small_batches_take_their_best_ordering_and_print_its_lines) {
    struct row {
        const char* what;
        std::vector<std::uint64_t> sizes;
        media_capacity capacity;
        std::string lines;          // after the batch line
        std::uint64_t permutation;  // the winner
    };
    // Free space follows from the fill: a 7 on 10 free leaves 3 on medium 1, while on 6 free it
    // opens medium 2 and leaves 10 - 7 = 3 there. Three units of 6 with 5 free each open a new
    // medium, which gives 4 media and 4 free.
    const row rows[] = {
        {"one unit", {7}, {10, 10}, best_line(0, 1, 3), 0},
        {"one unit on a new medium", {7}, {6, 10}, best_line(0, 2, 3), 0},
        // Keeping 5 then 10 needs two media (0 free); index 0 puts 10 first and needs three.
        {"two units, 5 free", {5, 10}, {5, 10}, best_line(1, 2, 0), 1},
        // Index 0 fills two media leaving 5, like nothing else in block 0.
        {"index 0 best", {1, 1, 1, 1, 1, 9}, {9, 10}, best_line(0, 2, 5), 0},
        // Orderings that put the 9 first leave 5 free; the lowest is 153 in block 1, and blocks
        // 2-5 reach the same score again without a line. Block 0's best leaves 1 free (index 33).
        {"equal best scores in several blocks",
         {9, 1, 1, 1, 1, 1},
         {9, 10},
         best_line(33, 2, 1) + best_line(153, 2, 5),
         153},
        {"every unit on its own medium", {6, 6, 6}, {5, 10}, best_line(0, 4, 4), 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fit_test_runtime runtime;
        const std::vector<PackedFile> words = words_of(r.sizes);
        const fit_outcome outcome = run_fit(runtime, words, r.capacity, true);
        ASSERT_FALSE(outcome.ended);
        EXPECT_EQ(outcome.out,
                  batch_line(1, 1, r.sizes.size(),
                             permutation_count(static_cast<unsigned>(r.sizes.size()))) +
                      r.lines);
        // Checks the order itself, which the printed index alone would not prove.
        EXPECT_EQ(outcome.words, permuted(words, r.permutation));
        // Holds the hand-worked lines against reference_fit too, so an error in either the row or
        // the reference shows up here.
        EXPECT_EQ(outcome.out, reference_fit(words, r.capacity).out);
        ASSERT_EQ(runtime.launches.size(), 1u);
        EXPECT_EQ(runtime.launches[0].blocks,
                  block_count(permutation_count(static_cast<unsigned>(r.sizes.size()))));
        EXPECT_EQ(runtime.launches[0].perm_idx_base, 0u);
        // The launch must see the words in input order, since the winning index refers to that
        // order; reordering before the upload would break this.
        EXPECT_EQ(runtime.launches[0].batch, words);
        EXPECT_EQ(runtime.live_buffers, 0);
    }
}

// Ten units of 6 on media of 10: every ordering needs eleven media and leaves 4 free, so block
// 0's thread 0 (index 0) wins, once, and the next batch starts from those 4 bytes.
TEST(fit_search, ten_units_that_all_need_eleven_media_take_index_zero_and_carry_its_free) {
    fit_test_runtime runtime;
    const std::vector<PackedFile> words = words_of({6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3});
    const fit_outcome outcome = run_fit(runtime, words, {5, 10}, true);
    ASSERT_FALSE(outcome.ended);
    EXPECT_EQ(outcome.out, batch_line(1, 2, 10, 3628800) + best_line(0, 11, 4) +
                               batch_line(2, 2, 1, 1) + best_line(0, 1, 1));
    std::vector<PackedFile> expected = words;
    // Index 0 swaps each position in turn with the front, so the tenth word ends up first and the
    // others move back by one. The sizes are all 6, but the packed indexes differ, so the
    // comparison still notices a wrong order.
    std::rotate(expected.begin(), expected.begin() + 9, expected.begin() + 10);  // last to front
    EXPECT_EQ(outcome.words, expected);
    ASSERT_EQ(runtime.launches.size(), 2u);
    EXPECT_EQ(runtime.launches[1].capacity.first, 4u);
}

TEST(fit_search, batches_follow_the_reference_and_carry_the_winners_free_space) {
    std::mt19937_64 rng(4242);
    struct row {
        std::size_t count;
        std::uint64_t largest;
        media_capacity capacity;
    };
    // The counts leave last batches of 1, 7 and 3 files. The starting space ranges from a full
    // medium to 0, where the first unit has to open a new one.
    const row rows[] = {
        {11, 4702989189ull, {4702989189ull, 4702989189ull}},
        {11, 900, {250, 1000}},
        {17, 1000, {0, 1000}},
        {23, 300, {999, 1000}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "count " << r.count << " largest " << r.largest);
        fit_test_runtime runtime;
        const std::vector<PackedFile> words = words_of(random_sizes(rng, r.count, r.largest));
        const fit_outcome outcome = run_fit(runtime, words, r.capacity, true);
        const reference_run expected = reference_fit(words, r.capacity);
        ASSERT_FALSE(outcome.ended);
        EXPECT_EQ(outcome.out, expected.out);
        EXPECT_EQ(outcome.words, expected.words);
        // One launch of the whole grid per batch, from the carried free value.
        ASSERT_EQ(runtime.launches.size(), expected.carried.size());
        for (std::size_t b = 0; b < expected.carried.size(); ++b) {
            // Ten for a full batch, otherwise the rest: with 23 units, batch 2 has 23 - 20 = 3.
            const auto files = static_cast<unsigned>(std::min<std::uint64_t>(10, r.count - 10 * b));
            EXPECT_EQ(runtime.launches[b].capacity.first, expected.carried[b]);
            EXPECT_EQ(runtime.launches[b].capacity.others, r.capacity.others);
            EXPECT_EQ(runtime.launches[b].file_cnt, files);
            EXPECT_EQ(runtime.launches[b].blocks, block_count(permutation_count(files)));
            // Each block returns two 8-byte values, its score and its index, so a batch of 3 files
            // with its single block copies 16 bytes.
            EXPECT_EQ(runtime.copied_bytes[b], 16 * block_count(permutation_count(files)));
        }
    }
}

TEST(fit_search, the_cpu_device_decides_batches_exactly_as_a_launch_does) {
    std::mt19937_64 rng(777);
    const std::uint64_t mediums[] = {1000, 4702989189ull};
    for (const std::uint64_t medium : mediums) {
        for (const std::size_t count : {1, 7, 10, 26}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " medium " << medium);
            // Units reach up to nine tenths of a medium, so some share a medium and others do not,
            // and 26 units make batches of 10, 10 and 6.
            const std::vector<PackedFile> words =
                words_of(random_sizes(rng, count, medium * 9 / 10));
            fit_test_runtime gpu, cpu;
            cpu.is_cpu = true;
            const fit_outcome launched = run_fit(gpu, words, {medium / 3, medium}, true);
            const fit_outcome exact = run_fit(cpu, words, {medium / 3, medium}, true);
            EXPECT_EQ(exact.out, launched.out);
            EXPECT_EQ(exact.words, launched.words);
            EXPECT_EQ(exact.unit_numbers, launched.unit_numbers);
            // Equal results alone would not show which path ran; the empty launch list proves that
            // the CPU path decided the batches without the runtime's launch.
            EXPECT_TRUE(cpu.launches.empty());
            EXPECT_EQ(cpu.host_allocations, 1);
            EXPECT_EQ(cpu.device_allocations, 1);
        }
    }
}

TEST(fit_search, quiet_run_prints_nothing_and_reorders_the_same_way) {
    std::mt19937_64 rng(99);
    const std::vector<PackedFile> words = words_of(random_sizes(rng, 14, 700));
    fit_test_runtime quiet_runtime, verbose_runtime;
    const fit_outcome quiet = run_fit(quiet_runtime, words, {400, 1000}, false);
    const fit_outcome verbose = run_fit(verbose_runtime, words, {400, 1000}, true);
    EXPECT_EQ(quiet.out, "");
    // Makes sure the verbose run did print, so the empty quiet output is not just a capture that
    // caught nothing.
    EXPECT_NE(verbose.out, "");
    EXPECT_EQ(quiet.words, verbose.words);
}

TEST(fit_search, progress_lines_keep_their_place_among_wide_output) {
    fit_test_runtime runtime;
    // Calls fit_files directly rather than through run_fit, because the capture has to enclose the
    // wide output before and after it.
    std::vector<PackedFile> words = words_of({5, 10});
    testing::internal::CaptureStdout();
    console_out() << L"Unoptimized \u00e9" << std::endl;
    // No unit numbers are passed here; the run reorders the words alone.
    fit_files(runtime, words.data(), nullptr, words.size(), {5, 10}, true);
    console_out() << L"\nOptimized \u00e9" << std::endl;
    std::printf("done\n");
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unoptimized \xC3\xA9\n" + batch_line(1, 1, 2, 2) + best_line(1, 2, 0) +
                  "\nOptimized \xC3\xA9\ndone\n");
}

TEST(fit_search, failed_calls_end_the_run_at_their_site_after_the_lines_before_them) {
    struct row {
        runtime_call failing;
        int status;
        std::string out;
        std::wstring line;
        std::size_t launches;
    };
    // The copy-back row fails late, when the batch line is already printed and one launch is
    // recorded; the allocation rows fail before any output. Three units have 3! = 6 orderings.
    const row rows[] = {
        {runtime_call::alloc_host, 2, "",
         L"Cuda error in file 'trevisk_kernel' in line 125 : test failure 2.\n", 0},
        {runtime_call::alloc_device, 2, "",
         L"Cuda error in file 'trevisk_kernel' in line 127 : test failure 2.\n", 0},
        {runtime_call::copy_results, 700, batch_line(1, 1, 3, 6),
         L"Cuda error in file 'trevisk_kernel' in line 178 : test failure 700.\n", 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.status);
        fit_test_runtime runtime;
        runtime.failing = r.failing;
        runtime.failing_status = r.status;
        const std::vector<PackedFile> words = words_of({3, 4, 5});
        const fit_outcome outcome = run_fit(runtime, words, {10, 10}, true);
        ASSERT_TRUE(outcome.ended);
        // The process status is 1 whatever the runtime returned; the runtime's own status appears
        // only in the message text.
        EXPECT_EQ(outcome.ended->status, 1);
        EXPECT_EQ(outcome.ended->stream, console_stream::err);
        EXPECT_EQ(outcome.ended->text, r.line);
        EXPECT_EQ(outcome.out, r.out);
        // Words are reordered only from results that were copied back, so a failure up to that
        // point must leave them untouched.
        EXPECT_EQ(outcome.words, words);
        EXPECT_EQ(runtime.launches.size(), r.launches);
        // Buffers obtained before the failure must be released while the exit propagates; in the
        // alloc_device row that is the host buffer.
        EXPECT_EQ(runtime.live_buffers, 0);
    }
}

// The upload's and the launch's statuses are not examined: the copy-back still runs and the
// reduction reads what the device buffer held (here the zeroed buffer: media 0, free 0, index 0).
TEST(fit_search, failed_upload_or_launch_goes_on_without_a_message) {
    for (runtime_call failing : {runtime_call::upload_batch, runtime_call::launch}) {
        fit_test_runtime runtime;
        runtime.failing = failing;
        runtime.failing_status = 9;
        const std::vector<PackedFile> words = words_of({3, 4, 5});
        const fit_outcome outcome = run_fit(runtime, words, {10, 10}, true);
        ASSERT_FALSE(outcome.ended);
        // One copy of 16 bytes, for the single block of three units, shows that the run went on to
        // the copy-back in both cases.
        EXPECT_EQ(runtime.copied_bytes, std::vector<std::uint64_t>{16});
        if (failing == runtime_call::launch) {
            EXPECT_EQ(outcome.out, batch_line(1, 1, 3, 6) + best_line(0, 0, 0));
            EXPECT_EQ(outcome.words, permuted(words, 0));
        }
    }
}

// With more units than the word's 8-bit index tells apart, the full unit numbers travel with
// the words: every unit is placed exactly once, inside its own batch, and each word still
// names its unit's low 8 bits and size.
TEST(fit_search, more_than_256_units_stay_apart_through_their_unit_numbers) {
    std::mt19937_64 rng(300);
    const std::uint64_t medium = 4702989189ull;
    // Units 256 to 299 share their low 8 bits with units 0 to 43, so the packed index cannot
    // identify them: unit 260 carries index 4.
    const std::vector<std::uint64_t> sizes = random_sizes(rng, 300, medium);
    fit_test_runtime runtime;
    const fit_outcome outcome = run_fit(runtime, words_of(sizes), {medium, medium}, false);
    ASSERT_FALSE(outcome.ended);
    std::vector<bool> seen(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const std::uint64_t unit = outcome.unit_numbers[k];
        SCOPED_TRACE(testing::Message() << "position " << k << " unit " << unit);
        ASSERT_LT(unit, sizes.size());
        // With 300 positions, all numbers below 300 and none repeated, every unit must occur
        // exactly once.
        EXPECT_FALSE(seen[unit]);
        seen[unit] = true;
        // Reordering stays within a group of ten, so unit 17 may land anywhere from position 10 to
        // 19 but nowhere else.
        EXPECT_EQ(unit / 10, k / 10);
        EXPECT_EQ(packed_size(outcome.words[k]), sizes[unit]);
        EXPECT_EQ(packed_index(outcome.words[k]), unit & 0xFF);
    }
    // Each batch starts from the free space its predecessor's chosen order really leaves.
    ASSERT_EQ(runtime.launches.size(), 30u);
    // Fills each batch again in its final order from its recorded starting capacity. The last
    // batch has no successor to compare with, hence b + 1.
    for (std::size_t b = 0; b + 1 < 30; ++b) {
        const FitScore score =
            evaluate_fill(outcome.words.data() + 10 * b, 10, runtime.launches[b].capacity);
        EXPECT_EQ(runtime.launches[b + 1].capacity.first, score_free(score)) << "batch " << b;
    }
}

TEST(fit_search, improvements_in_block_order_take_the_first_then_strictly_better) {
    struct row {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;  // media, free
        std::vector<std::uint64_t> taken;                             // block numbers
    };
    // In the second row block 1 ties with block 0 and is skipped, block 2 wins with 6 free against
    // 5, block 3 wins with fewer media despite 0 free, and block 5's 9 free cannot make up for its
    // third medium.
    const row rows[] = {
        {{{11, 0}}, {0}},
        {{{3, 5}, {3, 5}, {3, 6}, {2, 0}, {2, 0}, {3, 9}}, {0, 2, 3}},
        {{{1, 9}, {1, 8}, {2, 100}}, {0}},
        {{{10, 0}, {10, 1}, {9, 0}}, {0, 1, 2}},
    };
    for (const row& r : rows) {
        const std::uint64_t g = r.blocks.size();
        // The layout the kernel writes: g scores first, then g indexes, so block j owns slots j
        // and g + j.
        std::vector<std::uint64_t> h_result_buf(2 * g);
        for (std::uint64_t j = 0; j < g; ++j) {
            h_result_buf[j] = make_fit_score(r.blocks[j].first, r.blocks[j].second);
            // Unlike the block number itself, 1000 + j cannot be mistaken for it, so the test
            // shows that the index is read from the second half.
            h_result_buf[g + j] = 1000 + j;
        }
        const auto improvements = improvements_in_block_order(h_result_buf.data(), g);
        ASSERT_EQ(improvements.size(), r.taken.size());
        for (std::size_t i = 0; i < r.taken.size(); ++i) {
            EXPECT_EQ(improvements[i].permutation, 1000 + r.taken[i]);
            EXPECT_EQ(improvements[i].media, r.blocks[r.taken[i]].first);
            EXPECT_EQ(improvements[i].free, r.blocks[r.taken[i]].second);
        }
    }
}
