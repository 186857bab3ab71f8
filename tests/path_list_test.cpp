// Path lists: escaping, file numbering and content, and a real tool reading them.
#include "iso/path_list.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iso_tools.hpp"
#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text.hpp"

TEST(path_list, escapes_equals_and_backslash_only) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"a=b", "a\\=b"},
        {"=lead/trail=", "\\=lead/trail\\="},
        {"back\\slash", "back\\\\slash"},
        {"\\=", "\\\\\\="},
        {"été/日本語 x", "été/日本語 x"},
        {"", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(escape_graft_path(row.first), row.second);
    }
}

TEST(path_list, line_is_target_below_source_folder_then_absolute_source) {
    struct line_case {
        std::wstring path;
        std::size_t relative_start;
        std::string line;
    };
    const line_case cases[] = {
        {L"/data/photos/2020/a=1.jpg", 13, "2020/a\\=1.jpg=/data/photos/2020/a\\=1.jpg\n"},
        {L"music/album", 6, "album=/work/here/music/album\n"},
        {L"/d//x\\y", 3, "x\\\\y=/d//x\\\\y\n"},
        {L"/d/caf\u00E9", 3, "caf\xC3\xA9=/d/caf\xC3\xA9\n"},
    };
    for (const line_case& row : cases) {
        SCOPED_TRACE(encode_utf8(row.path));
        EXPECT_EQ(
            path_list_line(SourceItem{encode_utf8(row.path), 0, row.relative_start}, "/work/here"),
            row.line);
    }
    try {
        path_list_line(SourceItem{"/d/two\nlines", 0, 3}, "/");
        ADD_FAILURE() << "no failure";
    } catch (const run_exit& exit) {
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.text,
                  L"Error: A path list cannot hold a name with a line break: /d/two\nlines\n");
    }
}

TEST(path_list, names_are_padded_to_the_largest_medium_number) {
    struct name_case {
        std::size_t number, count;
        const char* name;
    };
    const name_case cases[] = {{1, 1, "medium-1.list"},     {9, 9, "medium-9.list"},
                               {1, 10, "medium-01.list"},   {10, 10, "medium-10.list"},
                               {7, 100, "medium-007.list"}, {100, 100, "medium-100.list"}};
    for (const name_case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(path_list_name(row.number, row.count), row.name);
    }
}

// Twelve media, the first left empty: twelve files, two-digit numbers, units in placement order.
TEST(path_list, writes_one_file_per_medium_in_placement_order) {
    temp_tree tree;
    std::vector<SourceItem> units;
    std::vector<medium_layout> media(1);  // empty first medium
    for (int m = 1; m < 12; ++m) {
        medium_layout medium;
        for (int k = 0; k < m % 3 + 1; ++k) {
            const std::wstring name = L"/src/d" + std::to_wstring(m) + L"/f" + std::to_wstring(k);
            units.push_back(SourceItem{encode_utf8(name), 1, 5});
            medium.units.insert(medium.units.begin(), units.size() - 1);  // reversed
        }
        media.push_back(medium);
    }
    const std::string folder = tree.path("new/lists");  // made on the way
    write_path_lists(folder, media, units);
    std::set<std::string> names;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        names.insert(it->path().filename().string());
    }
    std::set<std::string> expected;
    for (int m = 1; m <= 12; ++m) expected.insert(path_list_name(m, 12));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.read("new/lists/medium-01.list"), "");
    EXPECT_EQ(tree.read("new/lists/medium-03.list"),
              "d2/f2=/src/d2/f2\nd2/f1=/src/d2/f1\nd2/f0=/src/d2/f0\n");
    EXPECT_EQ(tree.read("new/lists/medium-12.list"),
              "d11/f2=/src/d11/f2\nd11/f1=/src/d11/f1\n"
              "d11/f0=/src/d11/f0\n");
    EXPECT_EQ(tree.read("new/lists/medium-02.list"), "d1/f1=/src/d1/f1\nd1/f0=/src/d1/f0\n");
}

TEST(path_list, unwritable_folder_or_file_ends_the_run_naming_it) {
    temp_tree tree;
    const std::string file = tree.file("taken", 1);
    tree.folder("lists/medium-1.list");  // a folder where the list should go
    struct failure_case {
        std::string folder;
        std::wstring start;
    };
    const failure_case cases[] = {
        {file, L"Error: Cannot make the path list folder " + decode_utf8(file) + L": "},
        {tree.path("lists"),
         L"Error: Cannot write path list " + decode_utf8(tree.path("lists/medium-1.list")) + L"\n"},
    };
    for (const failure_case& row : cases) {
        SCOPED_TRACE(row.folder);
        try {
            write_path_lists(row.folder, {medium_layout{}}, {});
            ADD_FAILURE() << "no failure";
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.status, 1);
            EXPECT_EQ(exit.stream, console_stream::err);
            EXPECT_EQ(exit.text.rfind(row.start, 0), 0u);
        }
    }
}

// Names with "=" and "\" (and a folder unit holding one) come out of both tools' images under
// their own names.
TEST(path_list, tools_read_escaped_names_back) {
    temp_tree tree;
    tree.file("src/a=b/x=y.txt", 10);
    tree.file("src/back\\slash.txt", 20);
    tree.file("src/both=\\z", 30);
    tree.file("src/==/\\\\", 40);
    std::vector<SourceItem> units = entry_units(tree.path("src"));
    ASSERT_EQ(units.size(), 4u);
    write_path_lists(tree.path("lists"), {medium_layout{{0, 1, 2, 3}, 0}}, units);
    const std::set<std::string> expected{"/==",          "/==/\\\\",         "/a=b",
                                         "/a=b/x=y.txt", "/back\\slash.txt", "/both=\\z"};
    for (const char* tool : {xorriso_tool, genisoimage_tool}) {
        SCOPED_TRACE(tool);
        const std::string image = tree.path("image.iso");
        const std::string build = std::string(tool) + " -quiet -graft-points -J -R -path-list '" +
                                  tree.path("lists/medium-1.list") + "' -o '" + image +
                                  "' 2>/dev/null";
        ASSERT_EQ(std::system(build.c_str()), 0);
        const std::string listing = tree.path("listing");
        const std::string list = "isoinfo -R -f -i '" + image + "' > '" + listing + "'";
        ASSERT_EQ(std::system(list.c_str()), 0);
        std::istringstream lines(tree.read("listing"));
        std::set<std::string> found;
        for (std::string line; std::getline(lines, line);) found.insert(line);
        EXPECT_EQ(found, expected);
    }
}
