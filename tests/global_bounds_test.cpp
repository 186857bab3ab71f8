// Lower bounds on the media count, the first medium of another size included.
#include "global/lower_bounds.hpp"

#include <gtest/gtest.h>

// Each row runs one list of sizes through the bounds separately and then combined, so a failure
// shows which bound moved. Every expected count includes the first medium, even when no unit fits
// it.
TEST(global_bounds, volume_martello_toth_and_first_medium_cases) {
    struct case_row {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::uint64_t first, media;
        // With {70, 70}, a first medium of 60 and others of 100, volume gives 2, since 140 - 60 =
        // 80 fits one more medium. first_l2 gives 3, because neither unit fits the first medium
        // and they cannot share another.
        std::uint64_t volume, l2, first_l2;  // l2 ignores the first medium's size
    };
    const case_row cases[] = {
        {"no units", {}, 10, 10, 0, 0, 0},
        {"one unit", {5}, 10, 10, 1, 1, 1},
        {"exactly full", {4, 6, 5, 5}, 10, 10, 2, 2, 2},
        {"three halves and a bit", {51, 51, 51}, 100, 100, 2, 3, 3},
        {"large pair cannot share", {70, 70, 40, 40, 40}, 100, 100, 3, 4, 4},
        {"units the size of the medium", {10, 10, 10}, 10, 10, 3, 3, 3},
        {"small first medium left empty", {70, 70}, 60, 100, 2, 2, 3},
        {"first medium of zero bytes", {30, 30}, 0, 100, 2, 1, 2},
        {"small first medium filled", {30, 30, 40}, 60, 100, 2, 1, 2},
        {"large first medium, volume", {60, 60, 60, 60}, 200, 100, 2, 4, 2},
        {"large first medium holds one", {70, 70, 70}, 120, 100, 2, 3, 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(volume_bound(row.sizes, {row.first, row.media}), row.volume);
        EXPECT_EQ(martello_toth_l2(row.sizes, row.media), row.l2);
        EXPECT_EQ(first_medium_l2(row.sizes, {row.first, row.media}, 100), row.first_l2);
        // The plain L2 stays out of this maximum because it can overshoot when the first medium is
        // large. Four units of 60 give 4 on media of 100, yet a first medium of 200 holds three of
        // them, so two media suffice.
        EXPECT_EQ(media_lower_bound(row.sizes, {row.first, row.media}, 100),
                  std::max(row.volume, row.first_l2));
    }
}

TEST(global_bounds, sums_beyond_64_bits) {
    // 1,000 units of 2^55 bytes on media of 2^55 + 2^54: the total passes 2^64.
    const std::uint64_t unit = 1ull << 55, medium = unit + (unit >> 1);
    const std::vector<std::uint64_t> sizes(1000, unit);
    // 1000 / 1.5 rounds up to 667. A total wrapped at 64 bits would keep only 488 units' worth and
    // give 326.
    EXPECT_EQ(volume_bound(sizes, {medium, medium}), 667u);
    EXPECT_EQ(martello_toth_l2(sizes, medium), 1000u);
    EXPECT_EQ(media_lower_bound(sizes, {medium, medium}, 1000), 1000u);
}

// In the row of three 90s and three 1s, counting all six units allows four on a medium and gives
// 2. Counting the 90s alone allows one each and gives 3.
TEST(global_bounds, cardinality_counts_the_units_a_medium_can_hold) {
    struct case_row {
        const char* what;
        std::vector<std::uint64_t> sizes;
        std::uint64_t first, media;
        std::uint64_t cardinality;
    };
    // Four units just above a quarter never share a medium, so ten need four media, though their
    // volume and L2 say three.
    const case_row cases[] = {
        {"no units", {}, 100, 100, 0},
        {"nine just above a quarter", std::vector<std::uint64_t>(9, 26), 100, 100, 3},
        {"thirds and quarters", {34, 34, 34, 26, 26, 26, 26, 26, 26}, 100, 100, 3},
        {"a tiny first medium holds none", {30, 30, 30}, 10, 100, 2},
        {"a large first medium holds seven", std::vector<std::uint64_t>(9, 26), 200, 100, 2},
        {"four thirds and six quarters", {34, 34, 34, 34, 26, 26, 26, 26, 26, 26}, 100, 100, 4},
        {"the large units alone decide", {90, 90, 90, 1, 1, 1}, 100, 100, 3},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(cardinality_bound(row.sizes, {row.first, row.media}), row.cardinality);
    }
    const std::vector<std::uint64_t> mixed{34, 34, 34, 34, 26, 26, 26, 26, 26, 26};
    // media_lower_bound leaves the cardinality bound out, so it stays at 3 here, while
    // strongest_media_bound reaches 4 and names the bound that gave it.
    EXPECT_EQ(media_lower_bound(mixed, {100, 100}, 10), 3u);
    const media_bound strongest = strongest_media_bound(mixed, {100, 100}, 10);
    EXPECT_EQ(strongest.media, 4u);
    EXPECT_EQ(strongest.source, media_bound_source::cardinality);
}
