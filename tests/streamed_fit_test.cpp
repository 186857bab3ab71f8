// The streamed batch search against fit_files on the CPU device: the same words and numbers.
#include "fit/streamed_fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "fit/fit_search.hpp"
#include "fit/runtime.hpp"

namespace {

struct batch_outcome {
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
};

// What the run's search does after the walk: words in collection order, fit_files on the CPU.
batch_outcome searched_after(const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity, bool verbose = false) {
    batch_outcome outcome;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        outcome.words.push_back(make_packed_file(i, sizes[i]));
    }
    outcome.unit_numbers.resize(sizes.size());
    std::iota(outcome.unit_numbers.begin(), outcome.unit_numbers.end(), std::uint64_t{0});
    const auto runtime = make_system_runtime();
    int devices = 0;
    EXPECT_EQ(runtime->get_device_count(&devices), 0);
    EXPECT_EQ(runtime->set_device(devices - 1), 0);
    EXPECT_TRUE(runtime->selected_device_is_cpu());
    fit_files(*runtime, outcome.words.data(), outcome.unit_numbers.data(), outcome.words.size(),
              capacity, verbose);
    return outcome;
}

streamed_units streamed(const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                        bool search, bool record = false) {
    streamed_fit stream(capacity, search, record);
    for (const std::uint64_t size : sizes) stream.unit_ready(size);
    return stream.finish();
}

}  // namespace

// Counts around a batch, around the blocks the scan hands on (16,384 sizes) and past the count
// from which the numbers are made as batches are decided, on media that take few units and many,
// from a first medium of its own size.
TEST(streamed_fit, gives_what_the_search_after_the_walk_gives) {
    std::mt19937_64 random(20261225);
    const std::size_t counts[] = {0, 1, 9, 10, 11, 23, 16383, 16384, 16385, 600003};
    const media_capacity capacities[] = {{1000, 1000}, {300, 5000}, {60000, 60000}};
    for (const std::size_t count : counts) {
        for (const media_capacity& capacity : capacities) {
            // Past 2^19 units the numbers are made during the walk: one capacity suffices.
            if (count > 100000 && capacity.others != 60000) continue;
            SCOPED_TRACE(testing::Message() << count << " units, media of " << capacity.others);
            std::vector<std::uint64_t> sizes(count);
            // The many units as a collection has them, each a small part of a medium.
            const std::uint64_t most = count > 100000 ? capacity.others / 100 : capacity.others;
            for (std::uint64_t& size : sizes) size = random() % (most + 1);
            const batch_outcome expected = searched_after(sizes, capacity);
            const streamed_units got = streamed(sizes, capacity, true);
            ASSERT_TRUE(got.usable);
            EXPECT_EQ(got.words, expected.words);
            EXPECT_EQ(got.unit_numbers, expected.unit_numbers);
            const std::uint64_t largest =
                sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
            EXPECT_EQ(got.largest, largest);
        }
    }
}

// Packing only (--keep_order): collection order, a unit larger than a medium included.
TEST(streamed_fit, packs_in_collection_order_without_a_search) {
    const std::vector<std::uint64_t> sizes = {5, 2000, 7, 0, 999, 3};
    const streamed_units got = streamed(sizes, {1000, 1000}, false);
    ASSERT_TRUE(got.usable);
    std::vector<PackedFile> words;
    for (std::size_t i = 0; i < sizes.size(); ++i) words.push_back(make_packed_file(i, sizes[i]));
    EXPECT_EQ(got.words, words);
    EXPECT_EQ(got.unit_numbers, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(got.largest, 2000u);
}

// The search of a unit larger than a medium is not defined: the run searches itself (and ends
// or leaves the unit out first), in any block.
TEST(streamed_fit, a_unit_larger_than_a_medium_leaves_the_search_to_the_run) {
    for (const std::size_t at : {std::size_t{0}, std::size_t{12}, std::size_t{20000}}) {
        SCOPED_TRACE(at);
        std::vector<std::uint64_t> sizes(30000, 10);
        sizes[at] = 1001;
        EXPECT_FALSE(streamed(sizes, {1000, 1000}, true).usable);
    }
    // Nor, searched or not, one beyond a word's 56 bits, whose number the word cannot tell.
    const std::vector<std::uint64_t> huge = {1, std::uint64_t{1} << 56, 2};
    EXPECT_FALSE(streamed(huge, {~std::uint64_t{0}, ~std::uint64_t{0}}, true).usable);
    EXPECT_FALSE(streamed(huge, {1000, 1000}, false).usable);
}

// With -v the batches' improvements are kept, and their lines are fit_files' lines byte for byte.
TEST(streamed_fit, its_verbose_lines_are_the_search_s_own) {
    std::mt19937_64 random(25);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{7}, std::size_t{20}, std::size_t{3001}}) {
        SCOPED_TRACE(count);
        std::vector<std::uint64_t> sizes(count);
        for (std::uint64_t& size : sizes) size = random() % 1001;
        const media_capacity capacity{700, 1000};
        testing::internal::CaptureStdout();
        searched_after(sizes, capacity, true);
        const std::string expected = testing::internal::GetCapturedStdout();
        const streamed_units got = streamed(sizes, capacity, true, true);
        ASSERT_TRUE(got.usable);
        EXPECT_EQ(got.improvement_counts.size(), (count + 9) / 10);
        testing::internal::CaptureStdout();
        print_batch_lines(count, got.improvements, got.improvement_counts);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        if (count > 0) {
            EXPECT_NE(expected.find("New best fit: Permutation: "), std::string::npos);
        }
    }
}
