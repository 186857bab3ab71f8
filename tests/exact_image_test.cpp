// The exact image sizes against both tools' -print-size, the report's free space against the
// images built from the path lists, the exact images against the bounds the fill keeps, and the
// fill's gathering of shared data.
#include "iso/exact_image.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "iso/disc_fill.hpp"
#include "iso/iso_costs.hpp"
#include "iso/iso_size.hpp"
#include "iso_tools.hpp"
#include "report/media_layout.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// The one medium holding every unit, as a path list under folder.
std::string write_single_list(const temp_tree& tree, const disc_units& scanned) {
    medium_layout medium;
    medium.units = every_unit(scanned.units);
    write_lists(tree.path("L"), {medium}, scanned);
    return tree.path("L/medium-1.list");
}

using tree_maker = std::function<void(const temp_tree&)>;

std::string serial_name(int i, std::size_t length, char fill) {
    const std::string serial = std::to_string(i);
    return serial + std::string(length > serial.size() ? length - serial.size() : 0, fill);
}

struct tree_case {
    const char* label;
    tree_maker make;
};

// One tree for each rule of the tools that the exact sizes follow.
std::vector<tree_case> small_trees() {
    return {
        {"an empty folder",
         [](const temp_tree& t) {
             t.folder("d/empty");
             t.file("d/f", 1);
         }},
        {"files of 0, 1, 2048 and 2049 bytes",
         [](const temp_tree& t) {
             for (const std::uint64_t size : {0, 1, 2048, 2049}) {
                 t.file("d/f" + std::to_string(size), size);
             }
         }},
        {"names the same at 8.3, beyond ten of a kind",
         [](const temp_tree& t) {
             for (int i = 0; i < 14; ++i) {
                 t.file("d/longstemname" + std::to_string(i), 10);
                 t.file("d/longstemname" + std::to_string(i) + ".txt", 10);
             }
             t.folder("d/longstemname.dir/x");
             t.file("d/x.tar.gz", 5);
             t.file("d/.hidden", 5);
         }},
        {"names split into continuation areas",
         [](const temp_tree& t) {
             for (int i = 0; i < 40; ++i) t.file("d/" + serial_name(i, 140 + 2 * i, 'l'), 700);
         }},
        {"Joliet names cut at 64 characters",
         [](const temp_tree& t) {
             for (int i = 0; i < 90; ++i) {
                 t.file("d/" + serial_name(i, 58 + i % 12, 'j') + ".ext" + std::string(i % 3, 'e'),
                        3000);
             }
         }},
        {"folders of 30 files with 10-byte names: records end at a sector's end",
         [](const temp_tree& t) {
             for (int folder = 0; folder < 3; ++folder) {
                 for (int i = 0; i < 30; ++i) {
                     t.file("d/f" + std::to_string(folder) + "/" + serial_name(i, 6, 'n') + ".abc",
                            100);
                 }
             }
         }},
        {"non-ASCII names",
         [](const temp_tree& t) {
             for (int i = 0; i < 30; ++i) {
                 t.file("d/été_日本語_" + std::to_string(i) + std::string(std::size_t{3} * i, 'x'),
                        100);
             }
         }},
        {"folders below the eighth level",
         [](const temp_tree& t) {
             std::string chain = "d";
             for (int level = 0; level < 12; ++level) {
                 chain += "/level" + std::to_string(level);
                 t.file(chain + "/b/t", 100);
             }
         }},
        {"Joliet paths longer than 240",
         [](const temp_tree& t) {
             std::string chain = "d";
             for (int level = 0; level < 9; ++level) {
                 chain += "/" + serial_name(level, 20, 'p');
                 t.file(chain + "/file" + std::string(std::size_t{4} * level, 'f'), 5000);
             }
         }},
    };
}

}  // namespace

// Small trees that each take one rule of the tools: the figure is each tool's -print-size
// exactly (genisoimage's refusal included), read as UTF-8 and as bytes, file by file and
// folder by folder.
TEST(exact_image, equals_both_tools_print_size) {
    for (const tree_case& c : small_trees()) {
        SCOPED_TRACE(c.label);
        temp_tree tree;
        c.make(tree);
        for (const bool recursive : {false, true}) {
            SCOPED_TRACE(recursive ? "file units" : "folder units");
            const disc_units scanned = scanned_units(tree.path("d"), recursive);
            const std::string list = write_single_list(tree, scanned);
            const disc_tree disc = medium_tree(scanned.contents, every_unit(scanned.units));
            for (const bool utf8 : {false, true}) {
                SCOPED_TRACE(utf8 ? "UTF-8" : "bytes");
                const std::string locale = utf8 ? "LC_ALL=C.UTF-8 " : "LC_ALL=C ";
                EXPECT_EQ(xorriso_image_sectors(disc, utf8) * sector,
                          image_size(locale + xorriso_tool, list));
                const std::optional<std::uint64_t> other = genisoimage_image_sectors(disc, utf8);
                EXPECT_EQ(other.value_or(0) * sector, image_size(locale + genisoimage_tool, list));
            }
        }
    }
}

// Files of 4 GiB and more: xorriso's parts; its figure may hold one sector more than it says,
// never less, and genisoimage cannot store them.
TEST(exact_image, files_of_several_extents) {
    temp_tree tree;
    tree.file("d/huge.bin", 5ull << 30);
    tree.file("d/a/small", 3000);
    const disc_units scanned = file_units(tree.path("d"));
    const std::string list = write_single_list(tree, scanned);
    const disc_tree disc = medium_tree(scanned.contents, every_unit(scanned.units));
    ASSERT_TRUE(needs_level_3(disc));
    const std::uint64_t real = image_size(xorriso_tool, list, true) / sector;
    ASSERT_GT(real, (5ull << 30) / sector);
    const std::uint64_t figure = xorriso_image_sectors(disc, false);
    EXPECT_GE(figure, real);
    EXPECT_LE(figure, real + 1);
    EXPECT_FALSE(genisoimage_image_sectors(disc, false, true).has_value());
    EXPECT_EQ(image_size(genisoimage_tool, list, true), 0u);
}

// The fill keeps each medium within its bounds; the exact image of what it put there never
// takes more than those bounds allowed, in any order of the units.
TEST(exact_image, never_exceeds_what_the_fill_allowed) {
    temp_tree tree;
    for (int f = 0; f < 60; ++f) {
        const std::string folder = "d/g" + std::to_string(f % 7) + "/f" + std::to_string(f);
        for (int k = 0; k < 1 + f % 4; ++k) {
            tree.file(folder + "/" + serial_name(k, 10 + 37 * (f % 6), 'n'),
                      20000ull * (1 + f % 9));
        }
    }
    std::string chain = "d/deep";
    for (int level = 0; level < 14; ++level) {
        chain += "/" + serial_name(level, 18, 'c');
        tree.file(chain + "/t", 4000);
    }
    constexpr std::uint64_t medium = 3 << 20;
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "file units" : "folder units");
        const disc_units scanned = scanned_units(tree.path("d"), recursive);
        const iso_costs costs = measure_iso_costs(scanned.units, scanned.contents);
        const unit_places places = measure_places(scanned.contents);
        std::vector<std::uint64_t> order = every_unit(scanned.units);
        std::mt19937_64 random(7);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            if (round > 0) std::shuffle(order.begin(), order.end(), random);
            const std::uint64_t capacity = iso_capacity(medium);
            const disc_fill fill = fill_discs(order, costs, places, {capacity, capacity});
            ASSERT_EQ(fill.order, order);
            ASSERT_GE(fill.too_big, scanned.units.size());
            std::vector<SourceItem> sized = scanned.units;
            for (std::size_t u = 0; u < sized.size(); ++u) sized[u].size = fill.sizes[u];
            for (const medium_layout& m : replay_layout(fill.order, sized, {capacity, capacity})) {
                const disc_tree disc = medium_tree(scanned.contents, m.units);
                EXPECT_LE(exact_image_bytes(disc, true, false), medium - m.free);
            }
        }
    }
}

// A whole run: each medium's "free" in the JSON report and in the text plan is what the larger
// of the two images built from its path list leaves on the medium, less one sector.
namespace {

// Each medium's "free" in a JSON report, in order.
std::vector<std::uint64_t> report_frees(const std::string& path) {
    std::vector<std::uint64_t> frees;
    std::ifstream report(path);
    for (std::string line; std::getline(report, line);) {
        const std::size_t at = line.find("\"free\" : ");
        if (at != std::string::npos) frees.push_back(std::stoull(line.substr(at + 9)));
    }
    return frees;
}

// A whole run on medium-byte media: every medium's "free" in the report is what the larger of
// the two images built from its path list leaves, less the sector kept back. Returns the frees.
std::vector<std::uint64_t> expect_report_free_is_real(const temp_tree& tree,
                                                      const std::vector<std::string>& sources,
                                                      std::uint64_t medium) {
    std::vector<std::string> args{"--iso", "-m", std::to_string(medium), "-p",
                                  "L",     "-o", "report.json"};
    args.insert(args.end(), sources.begin(), sources.end());
    const program_result json = run_trevisk(args, {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(json.status, 0) << json.err;
    std::vector<std::uint64_t> planned = report_frees(tree.path("report.json"));
    for (std::size_t m = 0; m < planned.size(); ++m) {
        SCOPED_TRACE(m + 1);
        const std::string list = tree.path("L/" + path_list_name(m + 1, planned.size()));
        const std::uint64_t real =
            std::max(image_size(xorriso_tool, list), image_size(genisoimage_tool, list));
        EXPECT_GT(real, 0u);
        // The report keeps one sector back from the larger image.
        EXPECT_EQ(planned[m], medium - real - 2048);
    }
    return planned;
}

}  // namespace

TEST(exact_image, report_free_is_the_real_free_space) {
    temp_tree tree;
    for (int i = 0; i < 150; ++i) {
        tree.file("d/s" + std::to_string(i % 9) + "/" + serial_name(i, 20 + i % 150, 'n'),
                  1000 + 7919 * (i % 97));
    }
    constexpr std::uint64_t medium = 8 << 20;
    const std::vector<std::uint64_t> planned =
        expect_report_free_is_real(tree, {"-r", "d"}, medium);
    ASSERT_GE(planned.size(), 2u);
    const program_result text =
        run_trevisk({"--iso", "-m", std::to_string(medium), "--format", "text", "-r", "d"},
                    {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(text.status, 0) << text.err;
    for (const std::uint64_t free : planned) {
        // C.UTF-8 groups no digits.
        EXPECT_NE(text.out.find("(" + std::to_string(free) + " bytes), "), std::string::npos)
            << text.out;
    }
}

// A file, a hard link to it and a link to it store its data once in an image, as both tools do:
// on one medium the report's free space is the real one (not one copy of the data per name), and
// where the names fall on several media the fill brings them together where they fit.
TEST(exact_image, names_of_one_file_store_its_data_once) {
    temp_tree tree;
    tree.file("d/big.bin", 5 << 20);
    tree.folder("d/other");
    ASSERT_EQ(::link(tree.path("d/big.bin").c_str(), tree.path("d/other/hard.bin").c_str()), 0);
    tree.symlink("big.bin", "d/soft.bin");
    for (int i = 0; i < 4; ++i) tree.file("d/x" + std::to_string(i) + ".bin", 1500000);
    const std::vector<std::uint64_t> one = expect_report_free_is_real(tree, {"-r", "d"}, 20 << 20);
    ASSERT_EQ(one.size(), 1u);
    // Three names of 5 MiB and 6 MB of other files: 11 MB and the records take the image.
    EXPECT_GT(one[0], (20u << 20) - (12u << 20));
    const std::vector<std::uint64_t> some = expect_report_free_is_real(tree, {"-r", "d"}, 7 << 20);
    ASSERT_EQ(some.size(), 2u);
    const std::string report = tree.read("report.json");
    const std::size_t second = report.find("\"index\" : 2");
    ASSERT_NE(second, std::string::npos);
    const std::size_t big = report.find("d/big.bin");
    for (const char* name : {"d/other/hard.bin", "d/soft.bin"}) {
        EXPECT_EQ(report.find(name) < second, big < second) << name << "\n" << report;
    }
}

// Units whose shared data (a hard link's, a link's target) an earlier medium holds join that
// medium where they fit, each earlier medium gathering its own: the data of units 0 and 6 and of
// units 2 and 7 is stored once, on the first and the second medium, and the media emptied go.
TEST(disc_fill, shared_data_gathers_on_each_earlier_medium) {
    iso_costs costs;
    costs.own = {10, 30, 10, 30, 40, 40, 10, 10};
    costs.unit_folders.start.assign(costs.own.size() + 1, 0);
    costs.unit_parent.assign(costs.own.size(), no_folder);
    costs.unit_record.resize(costs.own.size());
    costs.shared_data = {50, 50};
    costs.unit_data.start = {0, 1, 1, 2, 2, 2, 2, 3, 4};
    costs.unit_data.items = {0, 1, 0, 1};
    const unit_places places;
    const media_capacity capacity{100, 100};
    const disc_fill fill = fill_discs({0, 1, 2, 3, 4, 5, 6, 7}, costs, places, capacity);
    ASSERT_EQ(fill.medium_begin, (std::vector<std::size_t>{0, 2, 4, 6, 7}));

    const disc_fill gathered = gather_shared_data(fill, costs, places, capacity);
    EXPECT_EQ(gathered.order, (std::vector<std::uint64_t>{0, 1, 6, 2, 3, 7, 4, 5}));
    EXPECT_EQ(gathered.medium_begin, (std::vector<std::size_t>{0, 3, 6}));
    EXPECT_EQ(gathered.media_free, (std::vector<std::uint64_t>{0, 0, 20}));
    EXPECT_TRUE(gathered.fits);
}
