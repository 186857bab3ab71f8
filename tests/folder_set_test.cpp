// The walk's folder set against std::set on seeded random identities: inodes that share a
// device, devices that share an inode, neighbours and far-apart numbers, through several growths.
#include "walk/folder_set.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

namespace {

TEST(folder_set, agrees_with_an_ordered_set_through_growth) {
    const unsigned seeds[] = {1, 2, 3};
    for (const unsigned seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        folder_set set(seed == 1 ? 0 : 100);
        std::set<std::pair<dev_t, ino_t>> reference;
        for (int k = 0; k < 20000; ++k) {
            // Small ranges make repeats and shared devices or inodes common.
            const dev_t device = static_cast<dev_t>(random() % 3);
            const ino_t inode = random() % 2 == 0 ? static_cast<ino_t>(random() % 5000)
                                                  : static_cast<ino_t>(random());
            const folder_id id{device, inode};
            const bool was_in = reference.count({device, inode}) != 0;
            ASSERT_EQ(set.contains(id), was_in) << device << " " << inode;
            ASSERT_EQ(set.insert(id), !was_in) << device << " " << inode;
            reference.insert({device, inode});
            ASSERT_TRUE(set.contains(id));
        }
        EXPECT_EQ(set.size(), reference.size());
        for (const auto& [device, inode] : reference) {
            EXPECT_TRUE(set.contains(folder_id{device, inode + 1}) ==
                        (reference.count({device, inode + 1}) != 0));
        }
    }
}

}  // namespace
