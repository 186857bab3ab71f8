// The ISO size model against the image sizes that xorriso and genisoimage really produce.
#include "iso/iso_size.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iso/bound_tree.hpp"
#include "iso/exact_image.hpp"
#include "iso/iso_costs.hpp"
#include "iso/path_list.hpp"
#include "iso_tools.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

constexpr std::uint64_t cd700 = 737148928;

std::uint64_t total_size(const std::vector<SourceItem>& units) {
    std::uint64_t total = 0;
    for (const SourceItem& unit : units) total += unit.size;
    return total;
}

// The bytes a medium holding all the units is predicted to use.
std::uint64_t predicted_use(const std::vector<SourceItem>& units, const iso_sizing& sizing) {
    return cd700 - iso_capacity(cd700, sizing) + total_size(units);
}

}  // namespace

// Small trees that each stress one part of the format. The model must never predict less than
// the image takes, and on trees this small it stays within a few sectors of it (the fixed
// allowance for both tools' layouts, and per folder the rounding of its two extents).
TEST(iso_size, bounds_real_images_of_small_trees) {
    struct tree_case {
        const char* label;
        std::vector<std::pair<std::string, std::uint64_t>> files;
        bool folder_units;
        std::uint64_t slack_sectors;
    };
    const std::string long_name(200, 'l');
    std::vector<std::pair<std::string, std::uint64_t>> crowded;  // several extent sectors
    for (int i = 0; i < 200; ++i) crowded.emplace_back("crowd/" + std::to_string(i) + long_name, 1);
    // Names the tools must make unique at level 1 (same 8.3 name in upper case): longer ids.
    std::vector<std::pair<std::string, std::uint64_t>> same_short;
    for (int i = 0; i < 32; ++i) {
        std::string name = "abcde.txt";
        for (int k = 0; k < 5; ++k) {
            if ((i >> k) & 1) name[k] = static_cast<char>(name[k] - 'a' + 'A');
        }
        same_short.emplace_back("case/" + name, 1);
    }
    const tree_case cases[] = {
        {"one empty file", {{"empty", 0}}, false, 14},
        {"sector edges",
         {{"a", 2047}, {"b", 2048}, {"c", 2049}, {"d", 1}, {"e", 1}, {"f", 1}, {"g", 1}},
         false,
         14},
        {"nested folders",
         {{"x/y/z/deep.txt", 5000}, {"x/y/other.txt", 10}, {"x/top.bin", 70000}},
         false,
         20},
        {"long, non-ASCII and = names",
         {{long_name + ".txt", 10},
          {"été/日本語のファイル名.jpg", 3000},
          {"a=b/c=d.txt", 20},
          {"back\\slash/x.txt", 20}},
         false,
         20},
        {"a crowded folder with long names", crowded, false, 20},
        {"names alike in 8.3", same_short, false, 20},
        {"sub-folder units",
         {{"album/one.jpg", 300000}, {"album/two/three.jpg", 5}, {"loose.txt", 77}},
         true,
         20},
    };
    // The image of one empty file: what the cases add to it the model must add at least, less
    // what xorriso's alignment of the file data may take back (up to four sectors).
    temp_tree base_tree;
    base_tree.file("src/empty", 0);
    disc_units base = file_units(base_tree.path("src"));
    write_lists(base_tree.path("lists"), {medium_layout{{0}, 0}}, base);
    const std::uint64_t base_real[2] = {
        image_size(xorriso_tool, base_tree.path("lists/medium-1.list")),
        image_size(genisoimage_tool, base_tree.path("lists/medium-1.list"))};
    ASSERT_GT(base_real[0], 0u);
    ASSERT_GT(base_real[1], 0u);
    const iso_sizing base_sizing =
        apply_iso_sizes(base.units, base.contents, iso_placement::any_order);
    const std::uint64_t base_predicted = predicted_use(base.units, base_sizing);
    for (const tree_case& row : cases) {
        SCOPED_TRACE(row.label);
        temp_tree tree;
        for (const auto& file : row.files) tree.file("src/" + file.first, file.second);
        const disc_units scanned =
            row.folder_units ? entry_units(tree.path("src")) : file_units(tree.path("src"));
        write_lists(tree.path("lists"), {medium_layout{every_unit(scanned.units), 0}}, scanned);
        const std::uint64_t real[2] = {
            image_size(xorriso_tool, tree.path("lists/medium-1.list")),
            image_size(genisoimage_tool, tree.path("lists/medium-1.list"))};
        ASSERT_GT(real[0], 0u);
        ASSERT_GT(real[1], 0u);
        for (const iso_placement placement : {iso_placement::any_order, iso_placement::batched}) {
            SCOPED_TRACE(placement == iso_placement::batched ? "batched" : "any order");
            std::vector<SourceItem> sized = scanned.units;
            const iso_sizing sizing = apply_iso_sizes(sized, scanned.contents, placement);
            EXPECT_FALSE(sizing.needs_level_3);
            const std::uint64_t predicted = predicted_use(sized, sizing);
            // Batched keeps a reserve for folders cut at a medium's two ends; a single medium
            // has none, so that reserve is all excess here.
            const std::uint64_t ends =
                placement == iso_placement::batched ? sizing.directory_reserve : 0;
            for (int tool = 0; tool < 2; ++tool) {
                SCOPED_TRACE(tool == 0 ? xorriso_tool : genisoimage_tool);
                EXPECT_LE(real[tool], predicted);
                EXPECT_LE(real[tool] - base_real[tool], predicted - base_predicted + 4 * sector);
            }
            // The model sizes for the larger of the two tools' images: close to that one.
            EXPECT_LE(predicted - std::max(real[0], real[1]), row.slack_sectors * sector + ends);
        }
    }
}

// Charging every directory to every unit below it bounds any placement, down to each unit alone
// on a medium.
TEST(iso_size, charging_every_directory_bounds_each_unit_alone) {
    temp_tree tree;
    for (int i = 0; i < 6; ++i) {
        tree.file("src/a/b/c/file" + std::to_string(i) + ".bin", 10000ull * i);
    }
    tree.file("src/a/other.txt", 3);
    const disc_units scanned = file_units(tree.path("src"));
    std::vector<SourceItem> units = scanned.units;
    apply_iso_sizes(units, scanned.contents);
    for (std::size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE(units[u].path.str());
        write_lists(tree.path("lists"), {medium_layout{{u}, 0}}, scanned);
        const std::uint64_t real = image_size(xorriso_tool, tree.path("lists/medium-1.list"));
        ASSERT_GT(real, 0u);
        EXPECT_LE(real, cd700 - iso_capacity(cd700) + units[u].size);
    }
}

// Which directories a placement charges per unit, keeps in the reserve or shares out. Units in
// path order: a/b/c/f0..f5 (six), a/other.txt, x/1, x/2, x/3, y/1; the last cases reorder x's
// units around y's, so that x's units are not consecutive.
TEST(iso_size, placements_share_directories_as_documented) {
    temp_tree tree;
    for (int i = 0; i < 6; ++i) tree.file("src/a/b/c/f" + std::to_string(i), 10000ull * i);
    tree.file("src/a/other.txt", 3);
    tree.file("src/x/1", 1);
    tree.file("src/x/2", 2);
    tree.file("src/x/3", 3);
    tree.file("src/y/1", 4);
    const disc_units scanned = file_units(tree.path("src"));
    const std::vector<SourceItem>& all = scanned.units;
    const disc_contents& contents = scanned.contents;
    ASSERT_EQ(all.size(), 11u);
    std::vector<SourceItem> charged = all;
    apply_iso_sizes(charged, contents);
    // What a unit sheds against the all-charged sizing is the cost of the folders it no longer
    // pays in full; single-folder units give each folder's cost.
    std::vector<SourceItem> any = all;
    const iso_sizing any_sizing = apply_iso_sizes(any, contents, iso_placement::any_order);
    const auto shed = [&](const std::vector<SourceItem>& sized, std::size_t u) {
        return charged[u].size - sized[u].size;
    };
    // Every unit needs the source folder's own folder, src: eleven units, reserved once in any
    // order. y/1 needs src and y (one unit: charged), so it sheds src alone.
    const std::uint64_t cost_src = shed(any, 10);
    const std::uint64_t cost_a = shed(any, 6) - cost_src;    // a/other.txt needs src and a
    const std::uint64_t cost_x = shed(any, 7) - cost_src;    // x/1 needs src and x
    const std::uint64_t cost_abc = shed(any, 0) - cost_src;  // a, a/b and a/b/c
    EXPECT_GT(cost_src, 2 * sector);
    EXPECT_GT(cost_a, 2 * sector);
    EXPECT_GT(cost_x, 2 * sector);
    for (std::size_t u = 0; u < 6; ++u) EXPECT_EQ(shed(any, u), cost_src + cost_abc);
    EXPECT_GT(cost_abc, cost_a + 4 * sector);
    // any_order: every folder with three or more units is reserved, once.
    EXPECT_EQ(any_sizing.directory_reserve, cost_src + cost_abc + cost_x);

    // batched: consecutive folders are shared out, each unit paying its part rounded up, and
    // the reserve is twice the largest sum over the folders of ten consecutive units (units 0-9:
    // src, a, a/b, a/b/c and x).
    std::vector<SourceItem> batched = all;
    const iso_sizing batched_sizing = apply_iso_sizes(batched, contents, iso_placement::batched);
    EXPECT_EQ(batched_sizing.directory_reserve, 2 * any_sizing.directory_reserve);
    const auto part = [](std::uint64_t cost, std::uint64_t units) {
        return (cost + units - 1) / units;
    };
    std::uint64_t paid = 0;
    for (std::size_t u = 0; u < 10; ++u) paid += batched[u].size - any[u].size;
    EXPECT_GE(paid, cost_abc + cost_x + 10 * part(cost_src, 11));
    EXPECT_LE(paid, cost_abc + cost_x + 10 * part(cost_src, 11) + (7 - 1) +
                        std::uint64_t{2} * (6 - 1) + (3 - 1));
    EXPECT_EQ(batched[10].size, any[10].size + part(cost_src, 11));

    // x's three units split by y's: not consecutive, so batched reserves x like any_order; src
    // (all four, consecutive) is shared out.
    disc_units split = pick_units(scanned, {7, 10, 8, 9});
    disc_units split_any = split;
    const iso_sizing split_sizing =
        apply_iso_sizes(split.units, split.contents, iso_placement::batched);
    apply_iso_sizes(split_any.units, split_any.contents, iso_placement::any_order);
    EXPECT_EQ(split_sizing.directory_reserve, cost_x + 2 * cost_src);
    for (std::size_t u = 0; u < split.units.size(); ++u) {
        EXPECT_EQ(split.units[u].size, split_any.units[u].size + part(cost_src, 4));
    }
    // Two units of x, split: x is charged in full to both.
    disc_units pair = pick_units(scanned, {7, 10, 8});
    const iso_sizing pair_sizing =
        apply_iso_sizes(pair.units, pair.contents, iso_placement::batched);
    EXPECT_EQ(pair_sizing.directory_reserve, 2 * cost_src);
    EXPECT_EQ(pair.units[0].size, charged[7].size - cost_src + part(cost_src, 3));
}

// A file that passes the raw oversize check (exactly the medium, or a little less) no longer
// fits once the image's sectors and records count, and the real image agrees.
TEST(iso_size, raw_fit_is_not_a_disc_fit) {
    temp_tree tree;
    struct raw_case {
        const char* name;
        std::uint64_t size;
    };
    const raw_case cases[] = {{"exact.bin", cd700}, {"nearly.bin", cd700 - 300ull * 1024}};
    for (const raw_case& row : cases) {
        SCOPED_TRACE(row.name);
        tree.file(std::string("src-") + row.name + "/" + row.name, row.size);
        disc_units scanned = file_units(tree.path(std::string("src-") + row.name));
        ASSERT_EQ(scanned.units.size(), 1u);
        ASSERT_LE(row.size, cd700);
        const iso_sizing sizing =
            apply_iso_sizes(scanned.units, scanned.contents, iso_placement::any_order);
        EXPECT_GT(scanned.units[0].size, iso_capacity(cd700, sizing));
        write_lists(tree.path("lists"), {medium_layout{{0}, 0}}, scanned);
        EXPECT_GT(image_size(xorriso_tool, tree.path("lists/medium-1.list")), cd700);
    }
}

// Files above 4 GiB - 1 need several extents: the sizing says so, xorriso refuses them without
// -iso-level 3 and with it builds an image the model bounds (one record pair per part).
TEST(iso_size, files_of_4_gib_need_level_3) {
    temp_tree tree;
    const std::uint64_t big = 5ull << 30;
    tree.file("src/video/big.mkv", big);
    tree.file("src/video/small.txt", 10);
    disc_units scanned = file_units(tree.path("src"));
    std::vector<SourceItem>& units = scanned.units;
    const iso_sizing sizing = apply_iso_sizes(units, scanned.contents, iso_placement::batched);
    EXPECT_TRUE(sizing.needs_level_3);
    write_lists(tree.path("lists"), {medium_layout{every_unit(units), 0}}, scanned);
    const std::string list = tree.path("lists/medium-1.list");
    EXPECT_EQ(image_size(xorriso_tool, list), 0u);
    const std::uint64_t real = image_size(xorriso_tool, list, true);
    const std::uint64_t predicted =
        25025314816ull - iso_capacity(25025314816ull, sizing) + total_size(units);
    EXPECT_LE(real, predicted);
    EXPECT_LE(predicted - real, 24 * sector);
    EXPECT_GE(real, big);

    tree.file("src2/f", 0xFFFFFFFFull);
    disc_units below = file_units(tree.path("src2"));
    EXPECT_FALSE(
        apply_iso_sizes(below.units, below.contents, iso_placement::batched).needs_level_3);
}

// A listed unit that is not there (or a link that leads nowhere) cannot be sized: the run ends
// naming it.
TEST(iso_size, unreadable_units_end_the_run_naming_the_path) {
    temp_tree tree;
    const std::string missing = tree.path("src/missing.txt");
    const std::string link = tree.symlink("nowhere", "src/dangling");
    for (const std::string& path : {missing, link}) {
        SCOPED_TRACE(path);
        std::FILE* list = std::fopen(tree.path("units.tsv").c_str(), "w");
        ASSERT_NE(list, nullptr);
        std::fprintf(list, "10\t%s\n", path.c_str());
        std::fclose(list);
        command_line_values values;
        values.iso = true;
        values.list = tree.path("units.tsv");
        std::vector<SourceItem> units;
        try {
            collect_disc_units(values, units);
            ADD_FAILURE() << "no failure";
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.status, 1);
            EXPECT_EQ(exit.stream, console_stream::err);
            EXPECT_EQ(exit.text, L"Error: Cannot size for an ISO image: " + decode_utf8(path) +
                                     L": No such file or directory\n");
        }
    }
}

// A few thousand files of mixed sizes and names, placed on CDs in collection order, shuffled
// within batches, and largest first: every medium's image fits, for both tools, and every unit
// is in exactly one list.
TEST(iso_size, a_large_tree_fits_every_medium) {
    temp_tree tree;
    std::uint64_t state = 12345;
    const auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const char* const stems[] = {"été", "日本語", "a=b", "back\\slash", "photo", "Überlänge"};
    std::vector<std::string> folders{""};
    for (int i = 0; i < 120; ++i) {
        const std::string& parent = folders[next() % folders.size()];
        if (std::count(parent.begin(), parent.end(), '/') >= 6) continue;
        folders.push_back(parent + std::to_string(i) + "_" + stems[next() % 6] + "/");
    }
    for (int i = 0; i < 2500; ++i) {
        std::string name = std::to_string(i) + "_" + stems[next() % 6];
        if (next() % 10 == 0) name += std::string(100 + next() % 100, 'n');
        if (next() % 10 == 0) name += "=" + std::to_string(next() % 9);
        const std::uint64_t band = next() % 100;
        const std::uint64_t size = band < 70   ? next() % 300000
                                   : band < 97 ? next() % 5000000
                                               : next() % 80000000;
        tree.file("src/" + folders[next() % folders.size()] + name + ".dat", size);
    }
    const disc_units scanned = file_units(tree.path("src"));
    const std::vector<SourceItem>& found = scanned.units;
    ASSERT_EQ(found.size(), 2500u);
    std::vector<std::uint64_t> shuffled = every_unit(found);
    for (std::size_t b = 0; b + 1 < shuffled.size(); b += 10) {
        std::reverse(shuffled.begin() + b, shuffled.begin() + std::min(b + 10, shuffled.size()));
        std::swap(shuffled[b], shuffled[b + 1]);
    }
    struct order_case {
        const char* label;
        iso_placement placement;
        std::vector<std::uint64_t> order;  // empty: largest unit first
    };
    const order_case orders[] = {
        {"collection order", iso_placement::batched, every_unit(found)},
        {"each batch of ten shuffled", iso_placement::batched, shuffled},
        {"largest first", iso_placement::any_order, {}},
    };
    for (const order_case& row : orders) {
        SCOPED_TRACE(row.label);
        std::vector<SourceItem> units = found;
        const iso_sizing sizing = apply_iso_sizes(units, scanned.contents, row.placement);
        const std::uint64_t capacity = iso_capacity(cd700, sizing);
        std::vector<std::uint64_t> order = row.order;
        if (order.empty()) {
            order = every_unit(units);
            std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
                return units[a].size > units[b].size;
            });
        }
        const std::vector<medium_layout> media = replay_layout(order, units, {capacity, capacity});
        ASSERT_GE(media.size(), 3u);
        boost::filesystem::remove_all(tree.path("lists"));
        write_lists(tree.path("lists"), media, scanned);

        std::multiset<std::string> listed;
        for (std::size_t m = 0; m < media.size(); ++m) {
            SCOPED_TRACE(m + 1);
            const std::string name = "lists/" + path_list_name(m + 1, media.size());
            for (const char* tool : {xorriso_tool, genisoimage_tool}) {
                SCOPED_TRACE(tool);
                const std::uint64_t real = image_size(tool, tree.path(name));
                ASSERT_GT(real, 0u);
                EXPECT_LE(real, cd700);
            }
            std::istringstream lines(tree.read(name));
            for (std::string line; std::getline(lines, line);) listed.insert(line);
        }
        std::multiset<std::string> expected_lines;
        for (std::size_t u = 0; u < units.size(); ++u) {
            std::string line = unit_path_list_lines(units, scanned.contents, u,
                                                    boost::filesystem::current_path(), 1);
            line.pop_back();  // the newline
            expected_lines.insert(line);
        }
        EXPECT_EQ(listed, expected_lines);
    }
}

// Files whose 8.3 names agree in one folder are counted at the longest identifier, on a tree
// large enough that the names are read on several cores: each clashing pair lies far apart in
// the order of the files, in different pieces of the work; the other names keep their short
// identifiers, and a name that clashes only in another folder is no clash.
TEST(iso_size, names_alike_are_found_across_the_whole_tree) {
    using namespace iso_bounds;
    constexpr std::size_t files = 200000, pairs = 40;
    std::vector<std::string> names(files);
    image_tree tree;
    tree.dirs.resize(3);
    tree.dirs[1].name = "a";
    tree.dirs[2].name = "b";
    for (std::size_t i = 0; i < files; ++i) names[i] = "f" + std::to_string(i) + ".t";
    std::vector<bool> clashes(files, false);
    for (std::size_t k = 0; k < pairs; ++k) {
        // "Rep_k.txt" and "rep_k.txt.old" agree as REP_K.TXT (reading the second at its first
        // dot).
        const std::size_t first = k * 97, twin = files - 1 - k * 89;
        names[first] = "Rep_" + std::to_string(k) + ".txt";
        names[twin] = "rep_" + std::to_string(k) + ".txt.old";
        clashes[first] = clashes[twin] = true;
    }
    names[files / 2] = "Rep_0.txt";  // in the other folder: no clash of its own
    for (std::size_t i = 0; i < files; ++i) {
        file_node file;
        file.dir = i == files / 2 ? 2 : 1;
        file.unit = static_cast<std::uint32_t>(i);
        file.data = no_data;
        file.name = names[i];
        tree.files.push_back(file);
    }
    tree.unit_dir_start.assign(files + 1, 0);
    bool level_3 = true;
    price_tree(tree, level_3);
    EXPECT_FALSE(level_3);
    for (std::size_t i = 0; i < files; ++i) {
        const std::uint64_t expected = clashes[i] ? level_1_file_id : level_1_file_id_of(names[i]);
        ASSERT_EQ(tree.files[i].iso_id, expected) << names[i];
    }
    EXPECT_LT(level_1_file_id_of("Rep_0.txt"), level_1_file_id);
}

// A medium's two images are worked out side by side on a large tree: the figure is the larger
// of the two tools' images and the sector kept back, as on a small tree, where one thread does
// both.
TEST(iso_size, a_large_medium_has_both_tools_images_worked_out) {
    for (const std::size_t files : {10u, 6000u}) {
        disc_tree tree;
        tree.entries.push_back(disc_entry{0, "", true, 0});
        tree.entries.push_back(disc_entry{0, "Photos", true, 0});
        for (std::size_t k = 0; k < files; ++k) {
            tree.entries.push_back(
                disc_entry{1, "IMG_" + std::to_string(k) + ".jpeg", false, 1000 + 37 * k});
        }
        tree.deepest_line = 2;
        for (const bool utf8 : {false, true}) {
            const std::uint64_t xorriso = xorriso_image_sectors(tree, utf8, false);
            const std::optional<std::uint64_t> genisoimage =
                genisoimage_image_sectors(tree, utf8, false);
            ASSERT_TRUE(genisoimage.has_value());
            EXPECT_EQ(exact_image_bytes(tree, utf8, false),
                      (std::max(xorriso, *genisoimage) + 1) * 2048)
                << files;
        }
    }
}

namespace {

// The contents of a tree large enough that its files are priced in runs side by side: shared
// folders at two levels, folder units of a few files whose directories interleave with their
// sub-folders', file units between them, long names with continuation areas, names alike in
// 8.3, and (with linked) data that names in several units lead to.
disc_contents large_contents(bool linked, std::vector<SourceItem>& units) {
    disc_contents contents;
    contents.nodes.emplace_back();
    contents.nodes[0].is_folder = true;
    std::uint64_t state = 99;
    const auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const std::size_t top = shared_folder(contents, 0, "top");
    for (std::size_t unit = 0; contents.nodes.size() < 240000; ++unit) {
        const std::size_t shelf =
            shared_folder(contents, top, "shelf " + std::to_string(unit / 900));
        const bool folder = unit % 3 != 0;
        contents.unit_node.push_back(contents.nodes.size());
        contents.whole.push_back(unit % 7 != 0);
        disc_node own;
        own.parent = static_cast<std::uint32_t>(shelf);
        own.unit = static_cast<std::uint32_t>(unit);
        own.is_folder = folder;
        own.size = folder ? 0 : next() % 9000000;
        const std::size_t node = add_node(contents, own, "unit_" + std::to_string(unit) + ".dat");
        for (std::size_t f = 0; folder && f < 1 + next() % 5; ++f) {
            disc_node file;
            file.parent = static_cast<std::uint32_t>(node);
            file.unit = own.unit;
            file.size = next() % 3000000;
            const std::uint64_t kind = next() % 4;
            const std::string name = kind == 0   ? "Same_Name_" + std::to_string(f) + ".jpeg"
                                     : kind == 1 ? std::string(120 + next() % 120, 'n')
                                                 : "f" + std::to_string(f) + ".txt";
            if (linked && next() % 9 == 0) {
                contents.linked.emplace_back(contents.nodes.size(),
                                             file_identity{1, 1 + next() % 500});
            }
            add_node(contents, file, name + std::to_string(f));
        }
        contents.unit_end.push_back(contents.nodes.size());
        units.push_back(SourceItem{"u", 0});
    }
    return contents;
}

struct priced {
    std::vector<std::uint64_t> sizes;
    iso_sizing sizing;
    iso_costs costs;
};

priced price_on(const disc_contents& contents, std::vector<SourceItem> units) {
    priced out;
    out.sizing = apply_iso_sizes(units, contents, iso_placement::batched, out.costs);
    for (const SourceItem& unit : units) out.sizes.push_back(unit.size);
    return out;
}

}  // namespace

// The runs side by side price a tree as one thread does: every unit's size, the reserve, and
// every figure of the fill's costs are those of the same run on one core.
TEST(iso_size, a_large_tree_is_priced_alike_on_one_core_and_on_all) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core only";
    int first_core = 0;
    while (!CPU_ISSET(first_core, &all)) ++first_core;
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked data" : "no linked data");
        std::vector<SourceItem> units;
        const disc_contents contents = large_contents(linked, units);
        const priced wide = price_on(contents, units);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first_core, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const priced narrow = price_on(contents, units);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);

        EXPECT_EQ(wide.sizes, narrow.sizes);
        EXPECT_EQ(wide.sizing.directory_reserve, narrow.sizing.directory_reserve);
        EXPECT_EQ(wide.costs.own, narrow.costs.own);
        EXPECT_EQ(wide.costs.unit_folders.start, narrow.costs.unit_folders.start);
        EXPECT_EQ(wide.costs.unit_folders.items, narrow.costs.unit_folders.items);
        EXPECT_EQ(wide.costs.unit_parent, narrow.costs.unit_parent);
        EXPECT_EQ(wide.costs.shared_data, narrow.costs.shared_data);
        EXPECT_EQ(wide.costs.unit_data.start, narrow.costs.unit_data.start);
        EXPECT_EQ(wide.costs.unit_data.items, narrow.costs.unit_data.items);
        EXPECT_EQ(linked, !wide.costs.shared_data.empty());
        ASSERT_EQ(wide.costs.unit_record.size(), narrow.costs.unit_record.size());
        for (std::size_t u = 0; u < wide.costs.unit_record.size(); ++u) {
            const unit_record_bytes &a = wide.costs.unit_record[u],
                                    &b = narrow.costs.unit_record[u];
            ASSERT_TRUE(a.iso == b.iso && a.joliet == b.joliet && a.continuation == b.continuation)
                << u;
        }
        ASSERT_EQ(wide.costs.folders.size(), narrow.costs.folders.size());
        for (std::size_t f = 0; f < wide.costs.folders.size(); ++f) {
            const iso_folder &a = wide.costs.folders[f], &b = narrow.costs.folders[f];
            ASSERT_TRUE(a.parent == b.parent && a.longest_iso == b.longest_iso &&
                        a.longest_joliet == b.longest_joliet &&
                        a.longest_continuation == b.longest_continuation && a.full == b.full &&
                        a.units == b.units && a.record.iso == b.record.iso &&
                        a.record.continuation == b.record.continuation)
                << f;
        }
    }
}
