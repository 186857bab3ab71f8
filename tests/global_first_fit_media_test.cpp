// First-fit over falling sizes against a scan of every medium for each unit.
#include "global/first_fit_media.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace {

// The plain rule: each unit to the lowest medium it fits, else to a new one.
first_fit_media scanned_first_fit(const std::vector<std::uint64_t>& sizes,
                                  const media_capacity& capacity) {
    first_fit_media f{{}, {capacity.first}};
    for (const std::uint64_t size : sizes) {
        std::size_t m = 0;
        while (m < f.left.size() && f.left[m] < size) ++m;
        if (m == f.left.size()) f.left.push_back(capacity.others);
        f.left[m] -= size;
        f.medium_of.push_back(m);
    }
    return f;
}

}  // namespace

TEST(global_first_fit_media, each_unit_goes_to_the_lowest_medium_it_fits) {
    std::mt19937_64 rng(23);
    // Media of a few bytes (sizes and leftovers tie often), of a DVD, and near the top of the
    // range (leftovers that differ in the highest bits); many units on few media, and the reverse.
    const std::uint64_t media_sizes[] = {7, 100, 4700372992ull, std::uint64_t(1) << 62};
    for (int trial = 0; trial < 400; ++trial) {
        const std::uint64_t media = media_sizes[trial % 4];
        const std::uint64_t largest = 1 + rng() % media;
        const std::size_t count = trial % 40 == 0 ? 6000 : 1 + rng() % 300;
        std::vector<std::uint64_t> sizes(count);
        for (std::uint64_t& s : sizes) {
            // Every few units a size of the medium's own scale, so small media fill up too.
            s = 1 + (rng() % 3 == 0 ? rng() % largest : rng() % (1 + largest / 16));
        }
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        const std::uint64_t first_choice = rng() % 4;
        const media_capacity capacity{first_choice == 0   ? media
                                      : first_choice == 1 ? rng() % media
                                      : first_choice == 2 ? media + rng() % media
                                                          : 0,
                                      media};
        SCOPED_TRACE("trial " + std::to_string(trial) + " first " + std::to_string(capacity.first) +
                     " media " + std::to_string(media));
        const first_fit_media expected = scanned_first_fit(sizes, capacity);
        const first_fit_media f = first_fit_media_of(sizes, capacity);
        ASSERT_EQ(f.medium_of, expected.medium_of);
        ASSERT_EQ(f.left, expected.left);
    }
    const first_fit_media none = first_fit_media_of({}, {5, 10});
    EXPECT_TRUE(none.medium_of.empty());
    EXPECT_EQ(none.left, std::vector<std::uint64_t>{5});
}
