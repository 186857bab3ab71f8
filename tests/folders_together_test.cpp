// --together against an exhaustive reference on small inputs (every order of the units replayed:
// fewest media, then at most one folder cut at each boundary, then fewest folders spread, then the
// most free space on the last), and on album
// lists of the size people keep: the search's media count and at most one folder cut at each
// boundary between media.
#include "global/folders_together.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>

#include "global/global_pack.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

struct score {
    std::uint64_t media = 0;
    std::size_t spread = 0;
    std::uint64_t last_free = 0;
    bool within = true;  // no more folder cuts (media a folder lies on, less one) than boundaries
    bool operator==(const score& o) const {
        return media == o.media && spread == o.spread && last_free == o.last_free &&
               within == o.within;
    }
};

std::ostream& operator<<(std::ostream& out, const score& s) {
    return out << s.media << " media, " << s.spread << " spread, " << s.last_free << " free"
               << (s.within ? "" : ", more cuts than boundaries");
}

// The cuts of order's sequential fill, from each folder's set of media.
std::size_t cuts_of(const std::vector<std::size_t>& order, const std::vector<std::uint64_t>& sizes,
                    const std::vector<std::size_t>& folder_of, const media_capacity& capacity) {
    std::vector<std::set<std::size_t>> media_of(
        folder_of.empty() ? 0 : *std::max_element(folder_of.begin(), folder_of.end()) + 1);
    std::size_t medium = 0;
    std::uint64_t room = capacity.first;
    for (const std::size_t u : order) {
        if (room < sizes[u]) {
            ++medium;
            room = capacity.others;
        }
        room -= sizes[u];
        media_of[folder_of[u]].insert(medium);
    }
    std::size_t cuts = 0;
    for (const auto& media : media_of) cuts += media.empty() ? 0 : media.size() - 1;
    return cuts;
}

score score_of(const std::vector<std::size_t>& order, const std::vector<std::uint64_t>& sizes,
               const std::vector<std::size_t>& folder_of, const media_capacity& capacity) {
    const fill_order fill = evaluate_order(order, sizes, capacity);
    return {fill.media, spread_folders(order, sizes, folder_of, capacity), fill.last_free,
            cuts_of(order, sizes, folder_of, capacity) + 1 <= fill.media};
}

// Every order of the units, each replayed as the layout is: the best by the aims in their order.
score exhaustive_best(const std::vector<std::uint64_t>& sizes,
                      const std::vector<std::size_t>& folder_of, const media_capacity& capacity) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), 0);
    score best{~0ull, 0, 0};
    do {
        const score s = score_of(order, sizes, folder_of, capacity);
        const bool better = s.media != best.media     ? s.media < best.media
                            : s.within != best.within ? s.within
                            : s.spread != best.spread ? s.spread < best.spread
                                                      : s.last_free > best.last_free;
        if (better) best = s;
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

together_result together_after_search(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<std::size_t>& folder_of,
                                      const media_capacity& capacity) {
    const global_pack_result searched = global_pack(sizes, capacity, 10, {});
    return keep_folders_together(sizes, folder_of, capacity,
                                 fill_order{searched.order, searched.media, searched.last_free}, 10,
                                 {});
}

// Albums of 5 to 25 tracks of the given sizes, each album a folder.
void make_albums(std::mt19937_64& rng, std::size_t albums, std::uint64_t smallest,
                 std::uint64_t largest, std::vector<std::uint64_t>& sizes,
                 std::vector<std::size_t>& folder_of) {
    for (std::size_t a = 0; a < albums; ++a) {
        const std::size_t tracks = 5 + rng() % 21;
        for (std::size_t t = 0; t < tracks; ++t) {
            sizes.push_back(smallest + rng() % (largest - smallest + 1));
            folder_of.push_back(a);
        }
    }
}

}  // namespace

TEST(folders_together, small_inputs_reach_the_exhaustive_best) {
    std::mt19937_64 rng(2026);
    for (int trial = 0; trial < 300; ++trial) {
        const std::uint64_t media = 100;
        // Now and then a first medium of another size, a unit of size 0, a folder of one unit.
        const media_capacity capacity{trial % 4 == 0 ? 40 + rng() % 100 : media, media};
        const std::size_t n = 3 + rng() % 6;
        const std::size_t folders = 1 + rng() % 4;
        std::vector<std::uint64_t> sizes;
        std::vector<std::size_t> folder_of;
        for (std::size_t i = 0; i < n; ++i) {
            sizes.push_back(trial % 7 == 0 && i == 0 ? 0 : 1 + rng() % 70);
            folder_of.push_back(rng() % folders);
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        const together_result result = together_after_search(sizes, folder_of, capacity);
        const score reached{result.media, result.spread, result.last_free,
                            result.cuts + 1 <= result.media};
        EXPECT_EQ(reached, score_of(result.order, sizes, folder_of, capacity));
        EXPECT_EQ(reached, exhaustive_best(sizes, folder_of, capacity));
        std::vector<std::size_t> placed = result.order;
        std::sort(placed.begin(), placed.end());
        std::vector<std::size_t> all(n);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(placed, all);
    }
}

// Albums on CDs and DVDs: the media count of the search, and at most one album cut at each
// boundary, the albums larger than a medium included.
TEST(folders_together, album_lists_keep_the_media_count_and_cut_one_album_a_boundary_at_most) {
    struct album_case {
        const char* name;
        std::size_t albums;
        std::uint64_t smallest, largest;  // track sizes
        std::uint64_t medium;
    };
    constexpr std::uint64_t mib = 1 << 20;
    const album_case cases[] = {
        {"compressed tracks on CDs", 120, 3 * mib, 12 * mib, 737148928},
        {"lossless tracks on CDs, some albums larger than a CD", 60, 15 * mib, 45 * mib, 737148928},
        {"lossless tracks on DVDs", 120, 15 * mib, 45 * mib, 4699717632},
    };
    for (const album_case& row : cases) {
        SCOPED_TRACE(row.name);
        std::mt19937_64 rng(row.albums);
        std::vector<std::uint64_t> sizes;
        std::vector<std::size_t> folder_of;
        make_albums(rng, row.albums, row.smallest, row.largest, sizes, folder_of);
        const media_capacity capacity{row.medium, row.medium};
        const global_pack_result searched = global_pack(sizes, capacity, 10, {});
        const together_result result = keep_folders_together(
            sizes, folder_of, capacity,
            fill_order{searched.order, searched.media, searched.last_free}, 10, {});
        EXPECT_EQ(result.media, searched.media);
        EXPECT_LE(result.spread, result.media - 1);
        // No album larger than a medium spread over many media as fillers.
        EXPECT_LE(cuts_of(result.order, sizes, folder_of, capacity), result.media - 1);
        EXPECT_LE(result.spread, result.searched_spread);
        EXPECT_EQ(result.folders, row.albums);
        const score replayed = score_of(result.order, sizes, folder_of, capacity);
        EXPECT_EQ(replayed, (score{result.media, result.spread, result.last_free, true}));
    }
}

TEST(folders_together, a_folder_is_spread_when_its_units_lie_on_two_media) {
    // Media of 10: [a1 a2] [b1 c1] [c2]; folders a, b, c.
    const std::vector<std::uint64_t> sizes = {5, 5, 6, 3, 4};
    const std::vector<std::size_t> folder_of = {0, 0, 1, 2, 2};
    EXPECT_EQ(spread_folders({0, 1, 2, 3, 4}, sizes, folder_of, {10, 10}), 1u);
    EXPECT_EQ(spread_folders({0, 2, 1, 3, 4}, sizes, folder_of, {10, 10}), 2u);
    EXPECT_EQ(spread_folders({0, 1, 4, 3, 2}, sizes, folder_of, {10, 10}), 0u);
}

// Through the command line: the albums of a unit list kept on one CD each where they fit, the
// count in the text plan and the verbose lines, and --together refused without --global.
TEST(folders_together, the_command_line_keeps_albums_together_and_says_how_many_are_spread) {
    temp_tree tree;
    // Three albums of 200, 200 and 190 onto media of 300: no two fit one medium whole, so two
    // media need one album cut across their boundary, and only one.
    tree.write("albums.tsv",
               "100\tA/1\n50\tA/2\n50\tA/3\n100\tB/1\n60\tB/2\n40\tB/3\n100\tC/1\n50\tC/2\n"
               "40\tC/3\n");
    const program_result plan =
        run_trevisk({"-g", "--together", "-m", "300", "-l", "albums.tsv", "--format", "text"},
                    {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("Fewest media: proven\nFolders on more than one medium: 1 of 3\n"),
              std::string::npos)
        << plan.out;
    const program_result verbose =
        run_trevisk({"-v", "-g", "--together", "-m", "300", "-l", "albums.tsv", "-o", "plan.json"},
                    {{"LANG", "C"}}, tree.root());
    EXPECT_NE(verbose.out.find("\nfolders on more than one medium: 1 of 3, 2 media, "),
              std::string::npos)
        << verbose.out;
    const program_result refused =
        run_trevisk({"--together", "-m", "300", "-l", "albums.tsv"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "Error: --together applies to --global, which was not given\n");
    EXPECT_EQ(refused.status, 1);
}
