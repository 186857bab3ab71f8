// Path lists: escaping, file numbering and content, and a real tool reading them.
#include "iso/path_list.hpp"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "iso_tools.hpp"
#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

// A "=" divides the place from the source in a list line, so one inside a name needs a backslash,
// and so does the backslash itself. The two characters \= therefore become the four characters
// \\\=. Slashes, spaces and UTF-8 bytes pass unchanged.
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

// A place starts with the source folder's own name (as resolved: "x/." gives "x") and a listed
// unit's place is its path without the leading "/".
TEST(path_list, line_is_place_then_absolute_source) {
    temp_tree tree;
    tree.file("Pics/2021/06/a.jpg", 1);
    tree.file("cardA/DCIM/IMG_0001.JPG", 2);
    tree.file("x/a=1.jpg", 3);
    const std::string& root = tree.root();
    // Each row is a size, a tab and a path. The first path is absolute and names a file that the
    // folder x also supplies, the second is relative and names nothing that exists.
    tree.write("units.tsv", "5\t" + root + "/x/a=1.jpg\n5\tno/such/./file\n");
    command_line_values values;
    values.folders = {root + "/Pics/2021", root + "/x/."};
    values.rfolders = {root + "/cardA/DCIM"};
    values.list = tree.path("units.tsv");
    std::vector<SourceItem> units;
    const disc_contents contents = collect_disc_units(values, units);
    // Units come in the order folders, rfolders, list. Only the place is tidied: "/x/./a=1.jpg"
    // and "no/such/./file" keep their "./" on the source side. The file a=1.jpg stays in twice,
    // under two different places.
    const std::vector<std::string> lines{
        "2021/06=" + root + "/Pics/2021/06\n",
        "x/a\\=1.jpg=" + root + "/x/./a\\=1.jpg\n",
        "DCIM/IMG_0001.JPG=" + root + "/cardA/DCIM/IMG_0001.JPG\n",
        root.substr(1) + "/x/a\\=1.jpg=" + root + "/x/a\\=1.jpg\n",
        "no/such/file=/base/here/no/such/./file\n",
    };
    // This has to stop the test on a mismatch, because the loop indexes lines with the unit's
    // number.
    ASSERT_EQ(units.size(), lines.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        SCOPED_TRACE(units[u].path.str());
        // "/base/here" is put before a relative source and leaves absolute ones alone. The last
        // argument is the medium's number, which an error message would name.
        EXPECT_EQ(unit_path_list_lines(units, contents, u, "/base/here", 1), lines[u]);
    }
}

// What cannot be a line ends the run: a name with a line break, a line xorriso cannot read, and
// listed paths that give no place or climb out of the image.
TEST(path_list, names_that_no_list_can_hold_end_the_run) {
    temp_tree tree;
    tree.file("src/two\nlines", 1);
    std::string deep = "long";  // sixteen levels of 250-byte names: a line of over 4094 bytes
    for (int level = 0; level < 16; ++level)
        deep += "/" + std::string(250, static_cast<char>('a' + level));
    // The path below the root is 4 + 16 * 251 + 2 = 4022 bytes. The line holds it twice, once in
    // the place and once in the source, so it passes 8000 bytes although each name has only 250.
    tree.file(deep + "/f", 1);
    // Collecting the units stands outside the try block: the refusal has to come from making the
    // line, and a run_exit thrown earlier would fail the test. Unit 0 is the only one, as each of
    // the two folders holds a single file.
    const auto failure = [&](const std::string& folder) {
        command_line_values values;
        values.rfolders = {tree.path(folder)};
        std::vector<SourceItem> units;
        const disc_contents contents = collect_disc_units(values, units);
        try {
            unit_path_list_lines(units, contents, 0, "/", 3);
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.status, 1);
            return encode_utf8(exit.text);
        }
        // Returned when the line was made after all, so that the comparisons below fail and show
        // this text.
        return std::string("no failure");
    };
    // The line break in the name appears in the message as a backslash and an n, which keeps the
    // error on one line.
    EXPECT_EQ(failure("src"), "Error: A path list cannot hold a name with a line break: " +
                                  tree.path("src/two\\nlines") +
                                  " (leave it out with --exclude, or plan a folder above it as "
                                  "one unit with -f)\n");
    const std::string long_line = failure("long");
    // The text is checked in two parts because the byte count between them depends on the length
    // of the temporary folder's path.
    EXPECT_EQ(long_line.rfind("Error: medium 3: a path list line of ", 0), 0u) << long_line;
    EXPECT_NE(long_line.find(" bytes is longer than xorriso reads (4094): long/"),
              std::string::npos);

    // These are refused while the list is read, before any line is made. "/" and "./." leave
    // nothing once slashes and dots are dropped. "a/../b" would end up inside the image, but a
    // ".." is refused wherever it leads.
    const std::pair<std::string, std::string> listed[] = {
        {"/", "line 2: the path gives no name for a path list"},
        {"./.", "line 2: the path gives no name for a path list"},
        {"a/../b", "line 2: a path list target cannot climb with \"..\""},
    };
    for (const auto& row : listed) {
        SCOPED_TRACE(row.first);
        // The good first row makes sure that the message counts lines from 1 and names the one at
        // fault.
        tree.write("units.tsv", "1\tfine\n1\t" + row.first + "\n");
        command_line_values values;
        values.list = tree.path("units.tsv");
        std::vector<SourceItem> units;
        try {
            collect_disc_units(values, units);
            ADD_FAILURE() << "no failure";
        } catch (const run_exit& exit) {
            EXPECT_EQ(exit.text, L"Error: unit list '" + decode_utf8(tree.path("units.tsv")) +
                                     L"' " + decode_utf8(row.second) + L"\n");
        }
    }
}

TEST(path_list, names_are_padded_to_the_largest_medium_number) {
    struct name_case {
        std::size_t number, count;
        const char* name;
    };
    // The width is the number of digits in the count, not in the medium's own number: 7 of 100
    // gives 007. With equal widths, sorting the names as text gives the order of the media.
    const name_case cases[] = {{1, 1, "medium-1.list"},     {9, 9, "medium-9.list"},
                               {1, 10, "medium-01.list"},   {10, 10, "medium-10.list"},
                               {7, 100, "medium-007.list"}, {100, 100, "medium-100.list"}};
    for (const name_case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(path_list_name(row.number, row.count), row.name);
    }
}

// Twelve media, the first left empty: eleven files, two-digit numbers, units in placement order;
// a folder that held an older plan keeps only these lists and its other files.
TEST(path_list, writes_one_file_per_medium_in_placement_order) {
    temp_tree tree;
    for (int m = 1; m < 12; ++m) {
        // Folder dM gets M % 3 + 1 files, so the lists differ in length: d1 has two, d2 three and
        // d3 one.
        for (int k = 0; k < m % 3 + 1; ++k) {
            tree.file("src/d" + std::to_string(m) + "/f" + std::to_string(k), 1);
        }
    }
    const disc_units scanned = file_units(tree.path("src"));
    std::vector<medium_layout> media(12);  // the first stays empty
    for (std::size_t u = 0; u < scanned.units.size(); ++u) {
        const std::string path = scanned.units[u].path.str();
        // std::stoul stops at the first character that is no digit, so "/d11/f0" gives 11. The
        // folder's number is used as an index from 0, which puts d2 on the third medium.
        const std::size_t m = std::stoul(path.substr(path.rfind("/d") + 2));
        // Inserting at the front makes the placement order differ from the scan order, so a writer
        // that sorted the units or took them as scanned would be caught.
        media[m].units.insert(media[m].units.begin(), u);  // reversed
    }
    const std::string folder = tree.path("new/lists");  // made on the way
    // Leftovers of other plans: a name with other padding, the name the empty first medium would
    // have, and a number above twelve. All three have to go, and notes.txt has to stay.
    for (const char* old : {"medium-1.list", "medium-01.list", "medium-13.list", "notes.txt"}) {
        tree.file(std::string("new/lists/") + old, 1);
    }
    tree.folder("new/lists/medium-99.list");  // not a file: left alone
    write_lists(folder, media, scanned);
    std::set<std::string> names;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        names.insert(it->path().filename().string());
    }
    std::set<std::string> expected{"notes.txt", "medium-99.list", "medium-lists.sha256"};
    // Starts at 2 because the empty first medium gets no list, yet the numbers of the others do
    // not move up.
    for (int m = 2; m <= 12; ++m) expected.insert(path_list_name(m, 12));
    EXPECT_EQ(names, expected);
    const std::string src = tree.path("src");
    // The list numbered 03 belongs to media[2] and so to d2, whose three files appear in reverse.
    EXPECT_EQ(
        tree.read("new/lists/medium-03.list"),
        "src/d2/f2=" + src + "/d2/f2\nsrc/d2/f1=" + src + "/d2/f1\nsrc/d2/f0=" + src + "/d2/f0\n");
    EXPECT_EQ(tree.read("new/lists/medium-02.list"),
              "src/d1/f1=" + src + "/d1/f1\nsrc/d1/f0=" + src + "/d1/f0\n");
}

TEST(path_list, a_file_or_a_folder_in_a_lists_place_is_refused_naming_it) {
    temp_tree tree;
    const std::string file = tree.file("taken", 1);
    tree.file("src/a", 1);
    tree.folder("lists/medium-1.list");  // a folder where the list should go
    const disc_units scanned = file_units(tree.path("src"));
    // One medium holding unit 0 gives a single list named medium-1.list, the very name the folder
    // above has taken.
    const std::vector<path_list_file> lists =
        make_path_lists({medium_layout{{0}, 0}}, scanned.units, scanned.contents, "/");
    std::wstring reason;
    // An unusable output folder is reported by a result that is not open and a reason, whereas a
    // taken list name below throws run_exit.
    EXPECT_FALSE(open_output_folder(file, true, reason).is_open());
    EXPECT_EQ(reason, L"it is not a folder");
    // The output folder itself opens, since only an entry in it is in the way. That entry is found
    // by the name check.
    const output_folder folder = open_output_folder(tree.path("lists"), true, reason);
    ASSERT_TRUE(folder.is_open());
    try {
        check_path_list_names(folder, lists);
        ADD_FAILURE() << "no failure";
    } catch (const run_exit& exit) {
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.stream, console_stream::err);
        EXPECT_EQ(exit.text, L"Error: Cannot write path list " +
                                 decode_utf8(tree.path("lists/medium-1.list")) +
                                 L": it is a folder\n");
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
    const disc_units scanned = entry_units(tree.path("src"));
    // The layout below places units 0 to 3 by number, so the test cannot go on with fewer. The
    // folders "a=b" and "==" are one unit each, and their files come along with them.
    ASSERT_EQ(scanned.units.size(), 4u);
    write_lists(tree.path("lists"), {medium_layout{{0, 1, 2, 3}, 0}}, scanned);
    // The paths are the unescaped names, with the folders that the places bring into the image,
    // such as /src.
    const std::set<std::string> expected{"/src",         "/src/==",          "/src/==/\\\\",
                                         "/src/a=b",     "/src/a=b/x=y.txt", "/src/back\\slash.txt",
                                         "/src/both=\\z"};
    for (const char* tool : {xorriso_tool, genisoimage_tool}) {
        SCOPED_TRACE(tool);
        const std::string image = tree.path("image.iso");
        // -graft-points makes the tools read each line as place=source. -R stores the names in
        // Rock Ridge form, without which the image would offer only the restricted ISO 9660 names,
        // and isoinfo needs its own -R to show them.
        const std::string build = std::string(tool) + " -quiet -graft-points -J -R -path-list '" +
                                  tree.path("lists/medium-1.list") + "' -o '" + image +
                                  "' 2>/dev/null";
        ASSERT_EQ(std::system(build.c_str()), 0);
        const std::string listing = tree.path("listing");
        // std::system gives back only a status, so the listing goes through a file.
        const std::string list = "isoinfo -R -f -i '" + image + "' > '" + listing + "'";
        ASSERT_EQ(std::system(list.c_str()), 0);
        std::istringstream lines(tree.read("listing"));
        std::set<std::string> found;
        for (std::string line; std::getline(lines, line);) found.insert(line);
        // Comparing sets ignores the order in which isoinfo lists entries, but an extra or missing
        // path still fails.
        EXPECT_EQ(found, expected);
    }
}

// The lists are made side by side: of several media that cannot have a list, the run names the
// first, as a run making them one after another would.
TEST(path_list, the_first_medium_that_cannot_have_a_list_is_the_one_named) {
    temp_tree tree;
    // Counting from 100 keeps the numbers at three digits, so the order of the names as text is
    // also their order by number.
    for (int k = 0; k < 40; ++k) tree.file("src/f" + std::to_string(100 + k), 1);
    for (const int k : {17, 25, 33}) tree.file("src/f" + std::to_string(100 + k) + "\nx", 1);
    const disc_units scanned = file_units(tree.path("src"));
    std::vector<medium_layout> media(scanned.units.size());
    std::vector<std::string> broken;  // by medium
    for (std::size_t u = 0; u < scanned.units.size(); ++u) {
        // Medium u holds just unit u, so the first broken path found in this loop belongs to the
        // lowest medium that must fail, whatever order the scan gave.
        media[u].units = {u};
        const std::string path = scanned.units[u].path.str();
        if (path.find('\n') != std::string::npos) broken.push_back(path);
    }
    ASSERT_EQ(broken.size(), 3u);
    std::string shown = broken.front();
    shown.replace(shown.find('\n'), 1, "\\n");
    // Which worker fails first can change from run to run, so a single round could name the right
    // medium by luck.
    for (int round = 0; round < 20; ++round) {
        try {
            make_path_lists(media, scanned.units, scanned.contents, "/");
            ADD_FAILURE() << "no failure";
        } catch (const run_exit& exit) {
            ASSERT_EQ(encode_utf8(exit.text),
                      "Error: A path list cannot hold a name with a line break: " + shown +
                          " (leave it out with --exclude, or plan a folder above it as one unit "
                          "with -f)\n");
        }
    }
}
