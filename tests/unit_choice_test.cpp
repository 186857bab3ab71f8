// Choosing the units and how they reach the media, as runs of the binary: --depth and
// --folder_depth, --exclude and the other patterns, --split_big, --sort, --keep_order,
// --skip_too_big.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// The unit listing of a verbose --keep_order run to standard output: the lines before the layout.
std::string unit_listing(const program_result& result) {
    // The match begins at the newline of the blank line before the heading, so the last unit line
    // keeps its own newline. From "A\t7\nB\t4\n\nUnoptimized ordering\n" the result is
    // "A\t7\nB\t4\n".
    const std::size_t end = result.out.find("\nUnoptimized ordering\n");
    // Without the heading the whole output comes back behind a short note, so the failed
    // comparison in the caller shows what the program printed.
    return end == std::string::npos ? "no layout in: " + result.out : result.out.substr(0, end);
}

// The units of a -v listing without their sizes, one path a line.
std::string unit_paths(const std::string& listing) {
    // Cutting at the last tab removes the size and would leave a tab inside a path alone:
    // "P/2021\t2010" becomes "P/2021". This lets two runs that count sizes differently be compared
    // by path and order.
    std::istringstream lines(listing);
    std::string line, paths;
    while (std::getline(lines, line)) paths += line.substr(0, line.rfind('\t')) + "\n";
    return paths;
}

// A layout report in short: each medium as "[path path] free", media joined by " | ".
std::string media_of(const std::string& report) {
    // The report is read line by line by its layout, not parsed as JSON, so a change to its
    // indentation or to the spaces around the colons breaks this helper. Escapes inside paths are
    // left as printed.
    std::istringstream lines(report);
    std::string line, media;
    bool first_file = true;
    while (std::getline(lines, line)) {
        const std::size_t quote = line.find('"');
        // "index" opens a medium and "free" closes it, so this relies on the report giving index,
        // files and free in that order. A medium without files comes out as "[] 5".
        if (line.find("\"index\" : ") != std::string::npos) {
            media += media.empty() ? "[" : " | [";
            first_file = true;
        } else if (line.find("\"free\" : ") != std::string::npos) {
            // The three characters of " : " are skipped and the rest of the line is taken, which
            // works because "free" is the last key of its object and has no comma after it.
            media += "] " + line.substr(line.find(" : ") + 3);
        } else if (quote == 12) {
            // Paths are told from keys by their indentation: a path's opening quote is at column
            // 12, a key's at column 8. The text between the first and last quote is kept, which
            // also drops a trailing comma.
            media += (first_file ? "" : " ") + line.substr(13, line.rfind('"') - 13);
            first_file = false;
        }
    }
    // Empty output gives an empty string, which is what the rows for refused runs expect.
    return media;
}

// Sets the access and the modification time to the same whole second. ASSERT_EQ leaves this helper
// and not the calling test, so after a failure the test goes on with the wrong times.
void set_modified(const temp_tree& tree, const std::string& relative, long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, tree.path(relative).c_str(), times, 0), 0) << relative;
}

// P/top.txt 1; P/2021/12: a.jpg 10, x.tmp 2000; P/2022/01: b.jpg 100, .thumbs/t.jpg 1000;
// P/2022/02/c.jpg 10000; P/2022/notes.txt 20000. Made in reverse name order, and with
// modification times that put 2022 before 2021 and 02 before 01.
void make_photo_fixture(const temp_tree& tree) {
    tree.file("P/top.txt", 1);
    tree.file("P/2022/notes.txt", 20000);
    tree.file("P/2022/02/c.jpg", 10000);
    tree.file("P/2022/01/b.jpg", 100);
    tree.file("P/2022/01/.thumbs/t.jpg", 1000);
    tree.file("P/2021/12/x.tmp", 2000);
    tree.file("P/2021/12/a.jpg", 10);
    // Times are set after the last file is made, because adding an entry to a folder updates that
    // folder's modification time. Changing the times of an entry leaves its parent's alone, so the
    // order within this table does not matter.
    const std::pair<const char*, long> times[] = {
        {"P/top.txt", 500},       {"P/2022/notes.txt", 100}, {"P/2022/02", 200},
        {"P/2022/01", 300},       {"P/2022", 400},           {"P/2021/12/a.jpg", 700},
        {"P/2021/12/x.tmp", 600}, {"P/2021/12", 800},        {"P/2021", 900},
        {"P/2022/01/b.jpg", 50},  {"P/2022/01/.thumbs", 60}, {"P/2022/01/.thumbs/t.jpg", 70},
        {"P/2022/02/c.jpg", 80},
    };
    for (const auto& [path, seconds] : times) set_modified(tree, path, seconds);
}

// One run of the program and the exact listing it must print. The same row type serves the depth
// and sort test and the pattern test, which both put the same options before args.
struct listing_case {
    const char* name;
    std::vector<std::string> args;  // after "-v -m 1M --keep_order"
    std::string units;              // the verbose unit listing, path<TAB>size lines
};

}  // namespace

TEST(unit_choice, depth_excludes_and_sort_choose_the_units) {
    temp_tree tree;
    make_photo_fixture(tree);
    // Folder units carry the sum of what lies below them and was not excluded: P/2022 is 100 +
    // 1000 + 10000 + 20000 = 31100, and P/2021/12 falls from 2010 to 10 once *.tmp is excluded.
    // Sorting works within each folder, and the given folders stay in command-line order, so
    // P/2022 after P lists its units a second time. By time, 2022 (400) comes before top.txt (500)
    // and 2021 (900). "/12" removes nothing, since 12 is not directly below P.
    const listing_case cases[] = {
        {"depth 1 is the default",
         {"-f", "P", "--sort", "name"},
         "P/2021\t2010\nP/2022\t31100\nP/top.txt\t1\n"},
        {"depth 1",
         {"-f", "P", "-d", "1", "--sort", "name"},
         "P/2021\t2010\nP/2022\t31100\nP/top.txt\t1\n"},
        {"depth 2: months whole, files above the depth are units",
         {"-f", "P", "--depth", "2", "--sort", "name"},
         "P/2021/12\t2010\nP/2022/01\t1100\nP/2022/02\t10000\nP/2022/notes.txt\t20000\n"
         "P/top.txt\t1\n"},
        {"depth 3: a file and a folder at the depth",
         {"-f", "P", "-d", "3", "--sort", "name"},
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\nP/2022/01/.thumbs\t1000\n"
         "P/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\nP/2022/notes.txt\t20000\nP/top.txt\t1\n"},
        {"deeper than the tree: every file",
         {"-f", "P", "-d", "9", "--sort", "name"},
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\nP/2022/01/.thumbs/t.jpg\t1000\n"
         "P/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\nP/2022/notes.txt\t20000\nP/top.txt\t1\n"},
        {"a depth per folder: --folder_depth for the folders after it, --depth for the rest",
         {"--depth", "2", "-f", "P", "--folder_depth", "1", "-f", "P/2022", "--folder_depth", "3",
          "-f", "P/2021", "--sort", "name"},
         "P/2021/12\t2010\nP/2022/01\t1100\nP/2022/02\t10000\nP/2022/notes.txt\t20000\n"
         "P/top.txt\t1\nP/2022/01\t1100\nP/2022/02\t10000\nP/2022/notes.txt\t20000\n"
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\n"},
        {"excluded file: no unit, nothing in a folder's total",
         {"-f", "P", "-d", "2", "--sort", "name", "--exclude", "*.tmp"},
         "P/2021/12\t10\nP/2022/01\t1100\nP/2022/02\t10000\nP/2022/notes.txt\t20000\n"
         "P/top.txt\t1\n"},
        {"excluded folder: not walked, repeatable, a trailing slash dropped",
         {"-r", "P", "--sort", "name", "--exclude", ".thumbs/", "--exclude", "*.tmp"},
         "P/2021/12/a.jpg\t10\nP/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\n"
         "P/2022/notes.txt\t20000\nP/top.txt\t1\n"},
        {"a name pattern matches at any depth",
         {"-f", "P", "-d", "2", "--sort", "name", "--exclude", "0?"},
         "P/2021/12\t2010\nP/2022/notes.txt\t20000\nP/top.txt\t1\n"},
        {"a path pattern matches the path below the folder",
         {"-f", "P", "-d", "2", "--sort", "name", "--exclude", "2022/0*"},
         "P/2021/12\t2010\nP/2022/notes.txt\t20000\nP/top.txt\t1\n"},
        {"in a path pattern * stops at /",
         {"-r", "P", "--sort", "name", "--exclude", "*/a.jpg", "--exclude", "2022/*.txt"},
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\nP/2022/01/.thumbs/t.jpg\t1000\n"
         "P/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\nP/top.txt\t1\n"},
        {"a leading / anchors at the folder",
         {"-r", "P", "--sort", "name", "--exclude", "/top.txt", "--exclude", "/12"},
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\nP/2022/01/.thumbs/t.jpg\t1000\n"
         "P/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\nP/2022/notes.txt\t20000\n"},
        {"time order: oldest first in each folder",
         {"-f", "P", "-d", "2", "--sort", "time"},
         "P/2022/notes.txt\t20000\nP/2022/02\t10000\nP/2022/01\t1100\nP/top.txt\t1\n"
         "P/2021/12\t2010\n"},
        {"time order in the recursive scan",
         {"-r", "P", "--sort", "time"},
         "P/2022/notes.txt\t20000\nP/2022/02/c.jpg\t10000\nP/2022/01/b.jpg\t100\n"
         "P/2022/01/.thumbs/t.jpg\t1000\nP/top.txt\t1\nP/2021/12/x.tmp\t2000\n"
         "P/2021/12/a.jpg\t10\n"},
    };
    for (const listing_case& row : cases) {
        SCOPED_TRACE(row.name);
        // All the files together are 33111 bytes, so with 1M no unit is too big and no row needs
        // to allow for an error. Keeping the order means that the layout after the listing is the
        // one unit_listing looks for.
        std::vector<std::string> args = {"-v", "-m", "1M", "--keep_order"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(unit_listing(result), row.units);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // With path lists the units come from the walk that also records each one's contents:
        // the same units, in the same order (sized for the images, as with --iso).
        args.insert(args.end(), {"-p", "lists"});
        // The listing is compared by path alone here, through unit_paths, as the two runs measure
        // sizes in different ways.
        const program_result listed = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(unit_paths(unit_listing(listed)), unit_paths(row.units));
        EXPECT_EQ(listed.status, 0) << listed.err;
    }
}

// The forms .gitignore users write, through the walk: "**", a trailing "/" for folders only (a
// link to a folder is one, a link to a file is not), letters in either case, and patterns read
// from a file.
TEST(unit_choice, patterns_people_write_leave_out_what_they_name) {
    temp_tree tree;
    make_photo_fixture(tree);
    tree.file("Q/in.bin", 7);
    // Link targets are relative to the link's own folder: from P/2022, "../../Q" is the Q beside
    // P. The walk follows both links, so q contributes in.bin with 7 bytes and top.link counts as
    // the 1 byte of top.txt.
    tree.symlink("../../Q", "P/2022/q");
    tree.symlink("../top.txt", "P/2022/top.link");
    tree.write("patterns", "# months\n\n**/.thumbs   \n2021/12/*.tmp\r\n\\#no\n  # x\n");
    // If the three bytes of the mark stayed on the first pattern, it would no longer match and
    // P/2022/01/.thumbs would be listed.
    tree.write("saved", "\xEF\xBB\xBF**/.thumbs\r\n2021/12/*.tmp\r\n");  // as some editors save
    const listing_case cases[] = {
        {"** is any number of folders",
         {"-r", "P", "--sort", "name", "--exclude", "**/t.jpg", "--exclude", "**/2022/**/c.jpg"},
         "P/2021/12/a.jpg\t10\nP/2021/12/x.tmp\t2000\nP/2022/01/b.jpg\t100\n"
         "P/2022/notes.txt\t20000\nP/2022/q/in.bin\t7\nP/2022/top.link\t1\nP/top.txt\t1\n"},
        {"a/** is what lies inside a, not a",
         {"-f", "P", "-d", "2", "--sort", "name", "--exclude", "2022/**"},
         "P/2021/12\t2010\nP/top.txt\t1\n"},
        {"a trailing / names folders and links to them only",
         {"-f", "P", "-d", "2", "--sort", "name", "--exclude", "q/", "--exclude", "top.link/",
          "--exclude", "notes.txt/", "--exclude", "/2021/12/"},
         "P/2022/01\t1100\nP/2022/02\t10000\nP/2022/notes.txt\t20000\n"
         "P/2022/top.link\t1\nP/top.txt\t1\n"},
        {"--iexclude matches either case, --exclude the given one",
         {"-r", "P", "--sort", "name", "--iexclude", "X.TMP", "--iexclude", "**/Q/", "--exclude",
          "A.JPG", "--exclude", "*.LINK"},
         "P/2021/12/a.jpg\t10\nP/2022/01/.thumbs/t.jpg\t1000\nP/2022/01/b.jpg\t100\n"
         "P/2022/02/c.jpg\t10000\nP/2022/notes.txt\t20000\nP/2022/top.link\t1\n"
         "P/top.txt\t1\n"},
        {"--exclude_from: one pattern a line, comments and blank lines skipped",
         {"-f", "P", "-d", "3", "--sort", "name", "--exclude_from", "patterns", "--exclude", "q"},
         "P/2021/12/a.jpg\t10\nP/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\n"
         "P/2022/notes.txt\t20000\nP/2022/top.link\t1\nP/top.txt\t1\n"},
        {"--exclude_from: a byte order mark before the first pattern is none of it",
         {"-f", "P", "-d", "3", "--sort", "name", "--exclude_from", "saved", "--exclude", "q"},
         "P/2021/12/a.jpg\t10\nP/2022/01/b.jpg\t100\nP/2022/02/c.jpg\t10000\n"
         "P/2022/notes.txt\t20000\nP/2022/top.link\t1\nP/top.txt\t1\n"},
    };
    for (const listing_case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"-v", "-m", "1M", "--keep_order"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        // Standard error must be empty as well, so a pattern that matches nothing passes without a
        // warning.
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(unit_listing(result), row.units);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
    }
}

TEST(unit_choice, an_exclude_file_that_cannot_be_read_or_would_re_include_is_refused) {
    temp_tree tree;
    tree.file("d/a.bin", 5);
    tree.write("negated", "*.tmp\n\n!keep.tmp\n");
    // The length is passed because the text holds a NUL. Built from the pointer alone, the string
    // would end after "ok\nbad", 6 of the 12 bytes, and the file would hold no NUL to refuse.
    tree.write("nul", std::string("ok\nbad\0line\n", 12));
    // The folder d serves both as the input of each run and, in the second row, as an exclude file
    // that is present but cannot be read as one.
    const std::pair<std::string, std::string> cases[] = {
        {"missing", "Error: cannot read the exclude file 'missing': No such file or directory\n"},
        {"d", "Error: cannot read the exclude file 'd': Is a directory\n"},
        {"negated",
         "Error: exclude file 'negated' line 3: \"!\" would re-include, which trevisk does not "
         "do (\"\\!\" begins a pattern with \"!\")\n"},
        {"nul", "Error: exclude file 'nul' line 2: a NUL byte\n"},
    };
    for (const auto& [file, err] : cases) {
        SCOPED_TRACE(file);
        // The expected messages contain the system's own error texts, which depend on the locale,
        // so LANG is set to C.
        const program_result result =
            run_trevisk({"-m", "1K", "--exclude_from", file, "d"}, {{"LANG", "C"}}, tree.root());
        // A bad exclude file stops the run before a plan is printed; going on without its patterns
        // would put unwanted files on the media.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, 1);
    }
}

// One verbose run with --split_big. Unlike listing_case, it carries the expected error text and
// status, because a row may leave a file out and still print a plan.
struct split_case {
    const char* name;
    std::vector<std::string> args;  // after "-v --keep_order --split_big --sort name"
    std::string listing;            // the split folders' lines, then the units'
    std::string err;
    int status;
};

// V/S1 (110 bytes) holds files; V/S2 (145) holds V/S2/D1 (110, files), V/S2/D2 (30) and a file;
// V/S3 (20) fits, and so does the file V/a.bin.
void make_series_fixture(const temp_tree& tree) {
    // Sizes are chosen around a medium of 100: S1 and D1 are each 110 and made of files that fit,
    // and S2 is still too large after its first level is opened because it holds D1.
    tree.file("V/S1/e1", 40);
    tree.file("V/S1/e2", 70);
    tree.file("V/S2/D1/x", 60);
    tree.file("V/S2/D1/y", 50);
    tree.file("V/S2/D2/z", 30);
    tree.file("V/S2/w", 5);
    tree.file("V/S3/q", 20);
    tree.file("V/a.bin", 10);
}

// --split_big: a folder larger than a medium becomes its entries, one level at a time, in walk
// order; the same in the batch and global modes, with path lists, and at a folder's own depth.
TEST(unit_choice, split_big_splits_the_folders_too_large_for_a_medium) {
    temp_tree tree;
    make_series_fixture(tree);
    // With 100 per medium, S1 is replaced by e1 and e2, and S2 by D1, D2 and w. D1 is still 110,
    // so it is opened too. The split folders are reported before the units, a parent before its
    // child, with the totals they had as whole folders.
    const std::string all_split =
        "Split folder: V/S1\t110\nSplit folder: V/S2\t145\nSplit folder: V/S2/D1\t110\n"
        "V/S1/e1\t40\nV/S1/e2\t70\nV/S2/D1/x\t60\nV/S2/D1/y\t50\nV/S2/D2\t30\nV/S2/w\t5\n"
        "V/S3\t20\nV/a.bin\t10\n";
    // Splitting starts from the units that the depth gives: at depth 2, S1 and S2 are already
    // open, so D1 is the one folder split. With 65 per medium, e2 (70) is a file and has no
    // entries to become, so --skip_too_big leaves it out, reports it and ends the run with status
    // 3.
    const split_case cases[] = {
        {"nothing too large: the units as without it",
         {"-m", "200", "-f", "V"},
         "V/S1\t110\nV/S2\t145\nV/S3\t20\nV/a.bin\t10\n",
         "",
         0},
        {"split one level, and V/S2/D1 a second", {"-m", "100", "-f", "V"}, all_split, "", 0},
        {"at its own depth: only what is too large there",
         {"-m", "100", "--folder_depth", "2", "-f", "V"},
         "Split folder: V/S2/D1\t110\nV/S1/e1\t40\nV/S1/e2\t70\nV/S2/D1/x\t60\n"
         "V/S2/D1/y\t50\nV/S2/D2\t30\nV/S2/w\t5\nV/S3/q\t20\nV/a.bin\t10\n",
         "",
         0},
        {"a file too large stays too large",
         {"-m", "65", "-f", "V", "--skip_too_big"},
         "Split folder: V/S1\t110\nSplit folder: V/S2\t145\nSplit folder: V/S2/D1\t110\n"
         "V/S1/e1\t40\nV/S2/D1/x\t60\nV/S2/D1/y\t50\nV/S2/D2\t30\nV/S2/w\t5\nV/S3\t20\n"
         "V/a.bin\t10\n",
         "File too big for media: 70\tV/S1/e2\n",
         3},
        {"recursive folders have no folder units to split",
         {"-m", "100", "V"},
         "V/S1/e1\t40\nV/S1/e2\t70\nV/S2/D1/x\t60\nV/S2/D1/y\t50\nV/S2/D2/z\t30\n"
         "V/S2/w\t5\nV/S3/q\t20\nV/a.bin\t10\n",
         "",
         0},
    };
    for (const split_case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"-v", "--keep_order", "--split_big", "--sort", "name"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        // The lines on split folders come before the layout heading, so unit_listing returns them
        // along with the units.
        EXPECT_EQ(unit_listing(result), row.listing);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, row.status);
    }
    // Both searches plan the same units; the text plan names the folders split.
    for (const char* mode : {"-g", "-c0"}) {
        SCOPED_TRACE(mode);
        const program_result planned = run_trevisk(
            {mode, "--split_big", "--sort", "name", "-m", "100", "-f", "V", "--format", "text"},
            {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(planned.status, 0) << planned.err;
        // The units add up to 285, so three media of 100 is the least possible. It can be reached,
        // for example with 70 + 30, 60 + 40 and 50 + 20 + 10 + 5, which is why the plan can call
        // the count proven and say "Disc 1 of 3".
        const std::string notes =
            "Split folders: 3, too large for one medium: their entries are units\n"
            "      110 B  V/S1\n      145 B  V/S2\n      110 B  V/S2/D1\n\nDisc 1 of 3: ";
        EXPECT_NE(planned.out.find("Fewest media: proven\n" + notes), std::string::npos)
            << planned.out;
        // The first and the last position are the same unless the path is printed twice, so this
        // catches a plan that places or lists the file more than once.
        EXPECT_EQ(planned.out.find("V/S1/e1"), planned.out.rfind("V/S1/e1")) << planned.out;
    }
}

// With --iso a folder whose bytes fit is split when its disc image would not: 400 files of 10
// bytes take a sector each.
TEST(unit_choice, split_big_with_iso_judges_what_a_folder_takes_on_the_disc) {
    temp_tree tree;
    // Starting at 100 gives every name three digits, so name order is number order, f100 to f499.
    // The contents are 4000 bytes, but at 2048 bytes a sector they take 819200 of the 1048576
    // available before the image's own structures are added.
    for (int k = 0; k < 400; ++k) tree.file("d/big/f" + std::to_string(100 + k), 10);
    tree.file("d/small", 1);
    const std::vector<std::string> args = {"-v", "--keep_order", "--sort", "name", "-s",
                                           "-m", "1M",           "-f",     "d"};
    const program_result whole = run_trevisk(args, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(whole.status, 1);
    // The size before the tab depends on how the image is laid out, so the check begins at the tab
    // and fixes just the path and the abort.
    EXPECT_NE(whole.err.find("\td/big\nAborting\n"), std::string::npos) << whole.err;
    std::vector<std::string> splitting = args;
    splitting.push_back("--split_big");
    const program_result split = run_trevisk(splitting, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(split.status, 0) << split.err;
    const std::string listing = unit_listing(split);
    // Searching backwards from position 0 tests for a prefix. The split folder is reported with
    // its 4000 content bytes, while the checks on the units stop at the tab because their sizes
    // are those on the disc.
    EXPECT_EQ(listing.rfind("Split folder: d/big\t4000\nd/big/f100\t", 0), 0u) << listing;
    // One line for the split folder, 400 for its files and one for d/small.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 402);
    EXPECT_NE(listing.find("\nd/big/f499\t"), std::string::npos);
    EXPECT_NE(listing.find("\nd/small\t"), std::string::npos);
}

// Name order is the same whatever order the entries were made in and the file system lists.
TEST(unit_choice, name_order_does_not_depend_on_the_listing) {
    const std::vector<std::string> months = {"01", "02", "03", "04", "05", "06",
                                             "07", "08", "09", "10", "11", "12"};
    std::string sorted;
    for (const std::string& month : months) sorted += "Y/2023/" + month + "\t" + "5\n";
    // Gathered over both passes: it becomes true once the file system has listed the months in an
    // order other than by name.
    bool listed_out_of_order = false;
    // File systems may list entries in the order they were made, in the reverse of it, or in some
    // other order. Making the months both ways means that a listing which follows or reverses the
    // making order is unsorted in one of the two passes.
    for (const bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "made in reverse order" : "made in name order");
        // Each pass needs a fresh tree; in a reused one the months would already exist and the
        // second order of making would have no effect.
        temp_tree tree;
        std::vector<std::string> made = months;
        if (reverse) std::reverse(made.begin(), made.end());
        for (const std::string& month : made) tree.file("Y/2023/" + month + "/p.jpg", 5);
        listed_out_of_order = listed_out_of_order || listing(tree.path("Y/2023")) != months;
        const program_result result =
            run_trevisk({"-v", "-m", "1M", "--keep_order", "-f", "Y", "-d", "2", "--sort", "name"},
                        {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(unit_listing(result), sorted);
        EXPECT_EQ(result.status, 0);
    }
    // Otherwise this test could not tell a sorted walk from an unsorted one.
    EXPECT_TRUE(listed_out_of_order);
}

// One layout planned from a list of units, with the report reduced by media_of. Status 0 means
// that everything was planned, 1 that the run was refused, and 3 that units were left out.
struct layout_case {
    const char* name;
    std::vector<std::string> args;  // after "-l": the unit list, then the options
    std::string media;              // media_of the report on standard output
    std::string err;
    int status;
};

TEST(unit_choice, keep_order_and_skip_too_big_shape_the_layout) {
    temp_tree tree;
    // The search puts each 7 beside a 3 on two media; the kept order needs three.
    std::ofstream(tree.path("units.tsv")) << "7\tA\n7\tB\n3\tC\n3\tD\n";
    // Units too big for a medium stand between ones that fit, so the rows show that leaving them
    // out keeps the order of the others.
    std::ofstream(tree.path("big.tsv")) << "5\tA\n20\tB\n7\tC\n30\tD\n";
    // Keeping the order fills one medium at a time and does not go back. With 10 each, A leaves 3,
    // B does not fit and opens a second medium that C fills, and D opens a third although the
    // first still has room for it. A first medium of 5 cannot take A and stays empty, as "[] 5".
    // With 25 after a first medium of 4, A and B fill one exactly, and D (30) is left out.
    const layout_case cases[] = {
        {"kept order: no unit moves to another medium",
         {"units.tsv", "-m", "10", "--keep_order"},
         "[A] 3 | [B C] 0 | [D] 7",
         "",
         0},
        {"kept order from a first medium of another size",
         {"units.tsv", "-m", "10", "-i", "5", "--keep_order"},
         "[] 5 | [A] 3 | [B C] 0 | [D] 7",
         "",
         0},
        {"kept order needs no device",
         {"units.tsv", "-m", "10", "-c", "99", "--keep_order"},
         "[A] 3 | [B C] 0 | [D] 7",
         "",
         0},
        {"kept order and global packing exclude each other",
         {"units.tsv", "-m", "10", "--keep_order", "-g"},
         "",
         "Error: --keep_order and --global cannot be used together\n",
         1},
        {"too big units abort the run by default",
         {"big.tsv", "-m", "10"},
         "",
         "File too big for media: 20\tB\nFile too big for media: 30\tD\nAborting\n",
         1},
        {"too big units left out, the rest planned",
         {"big.tsv", "-m", "10", "--skip_too_big", "--keep_order"},
         "[A] 5 | [C] 3",
         "File too big for media: 20\tB\nFile too big for media: 30\tD\n",
         3},
        {"left out against the medium, not the first one",
         {"big.tsv", "-m", "25", "-i", "4", "--skip_too_big", "--keep_order"},
         "[] 4 | [A B] 0 | [C] 18",
         "File too big for media: 30\tD\n",
         3},
        {"every unit left out",
         {"big.tsv", "-m", "4", "--skip_too_big"},
         "",
         "File too big for media: 5\tA\nFile too big for media: 20\tB\nFile too big for media: "
         "7\tC\nFile too big for media: 30\tD\n",
         3},
        {"nothing too big: status 0",
         {"units.tsv", "-m", "10", "--skip_too_big", "--keep_order"},
         "[A] 3 | [B C] 0 | [D] 7",
         "",
         0},
    };
    for (const layout_case& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> args = {"-l"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        // The full report is attached because media_of drops whatever it does not recognise.
        EXPECT_EQ(media_of(result.out), row.media) << result.out;
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, row.status);
    }
}

TEST(unit_choice, kept_order_in_a_verbose_run_shows_one_layout_and_no_search) {
    temp_tree tree;
    // Together the units are 11, one more than a medium holds, so the layout has two media with 3
    // and 6 free.
    std::ofstream(tree.path("units.tsv")) << "7\tA\n4\tB\n";
    // The report ends at the closing bracket without a newline. The blank lines around it on
    // standard output are added there and are not part of the report.
    const std::string document =
        "[\n    {\n        \"index\" : 1,\n        \"files\" : [\n            \"A\"\n        ],\n"
        "        \"free\" : 3\n    },\n    {\n        \"index\" : 2,\n        \"files\" : [\n"
        "            \"B\"\n        ],\n        \"free\" : 6\n    }\n]";
    const program_result to_stdout = run_trevisk(
        {"-v", "-m", "10", "--keep_order", "-l", "units.tsv"}, {{"LANG", "C"}}, tree.root());
    // Comparing the whole output, not a part of it, shows that no second layout and no search
    // progress follow.
    EXPECT_EQ(to_stdout.out, "A\t7\nB\t4\n\nUnoptimized ordering\n\n" + document + "\n\n");
    EXPECT_EQ(to_stdout.err, "");
    EXPECT_EQ(to_stdout.status, 0);

    const program_result to_file =
        run_trevisk({"-v", "-m", "10", "--keep_order", "-o", "out.json", "-l", "units.tsv"},
                    {{"LANG", "C"}}, tree.root());
    // Writing the report to a file does not take it off the verbose output, and the file receives
    // the bare report without headings or the final newlines.
    EXPECT_EQ(to_file.out, "A\t7\nB\t4\n\nUnoptimized ordering\n\n" + document + "\n\n");
    EXPECT_EQ(tree.read("out.json"), document);
    EXPECT_EQ(to_file.status, 0);
}

// The photo tree in one command: each month whole on one disc, discs in date order.
TEST(unit_choice, a_photo_tree_goes_onto_discs_month_by_month_in_date_order) {
    temp_tree tree;
    constexpr std::uint64_t gib = 1024ull * 1024 * 1024;
    // The months are made out of date order, so the expected layout depends on sorting. Year and
    // month with leading zeros sort by name as they do by date.
    const std::pair<const char*, std::uint64_t> months[] = {
        {"2023/03", 9}, {"2022/12", 11}, {"2023/01", 8}, {"2022/11", 10}, {"2023/02", 14}};
    for (const auto& [month, size] : months) {
        // Each month is two equal files, so its size is reached only by adding them up: 9 GiB is
        // twice 4.5 GiB. The division is exact because a GiB is even.
        tree.file(std::string("Pictures/") + month + "/a.jpg", size * gib / 2);
        tree.file(std::string("Pictures/") + month + "/b.jpg", size * gib / 2);
    }
    const program_result result = run_trevisk(
        {"-m", "bd", "-f", "Pictures", "--depth", "2", "--sort", "name", "--keep_order"},
        {{"LANG", "C"}}, tree.root());
    // The capacity that "-m bd" stands for, about 23.3 GiB. November and December take 10 + 11 =
    // 21 GiB, and January's 8 no longer fit. January and February take 8 + 14 = 22, and March's 9
    // go onto a third disc.
    const std::uint64_t bd = 25025314816u;
    EXPECT_EQ(media_of(result.out),
              "[Pictures/2022/11 Pictures/2022/12] " + std::to_string(bd - 21 * gib) +
                  " | [Pictures/2023/01 Pictures/2023/02] " + std::to_string(bd - 22 * gib) +
                  " | [Pictures/2023/03] " + std::to_string(bd - 9 * gib));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// With --iso the check is on what a unit takes on the disc, and the units that stay are sized as
// if the left-out one had never been there: the folder they share is no longer shared with it.
TEST(unit_choice, skipping_with_iso_sizes_the_rest_without_the_left_out_units) {
    temp_tree tree;
    tree.file("d/set/one.bin", 1000);
    tree.file("d/set/two.bin", 3000);
    tree.file("d/set/big.bin", 700000);  // fits 1 MiB in bytes, not on the disc
    // Both runs share these arguments and differ in --skip_too_big alone, so their outputs can be
    // compared directly.
    const std::vector<std::string> args = {"-v", "--iso", "-m", "1M", "--keep_order", "d"};
    std::vector<std::string> skipping = args;
    skipping.push_back("--skip_too_big");
    const program_result skipped = run_trevisk(skipping, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(skipped.status, 3);
    const std::string head = "File too big for media: ";
    // An assertion, because the lines below cut the message at fixed places and mean nothing if it
    // begins otherwise.
    ASSERT_EQ(skipped.err.compare(0, head.size(), head), 0) << skipped.err;
    const std::size_t tab = skipped.err.find('\t');
    // The contents round up to 342 sectors of 2048 bytes, which is 700416. The figure reported may
    // be larger, so this is a lower bound; a count of plain bytes, 700000, would fail it.
    EXPECT_GE(std::stoull(skipped.err.substr(head.size(), tab - head.size())), 700416u);
    EXPECT_EQ(skipped.err.substr(tab), "\td/set/big.bin\n");

    // The file is really removed and the same tree scanned again, which gives the reference run.
    // If the removal failed, the second run would still see the big file, so the test stops here.
    ASSERT_EQ(::unlink(tree.path("d/set/big.bin").c_str()), 0);
    const program_result without = run_trevisk(args, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(without.status, 0) << without.err;
    // Listing, sizes and layout must all match, although the statuses differ: 3 with a unit left
    // out, 0 without one.
    EXPECT_EQ(skipped.out, without.out);
}

TEST(unit_choice, bad_depth_and_sort_values_and_depths_without_a_folder_are_refused) {
    temp_tree tree;
    tree.file("d/a.bin", 5);
    const std::string depth_error = "Error: the depth must be a whole number from 1 to 1000000\n";
    // 0 and 1000001 lie just outside the allowed range, and "2x" shows that a number followed by
    // other text is refused as a whole. A folder given without -f does not count as a --folder
    // value, and a --folder_depth after the last -f has nothing to apply to, so both are errors
    // and not silently ignored.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-f", "d", "-d", "0"}, depth_error},
        {{"-f", "d", "--depth=-1"}, depth_error},
        {{"-f", "d", "--depth", "2x"}, depth_error},
        {{"-f", "d", "-d", "1000001"}, depth_error},
        {{"-d", "2", "d"}, "Error: --depth applies to --folder values, and none was given\n"},
        {{"-f", "d", "--folder_depth", "0", "-f", "d"}, depth_error},
        {{"-f", "d", "--folder_depth", "2"},
         "Error: --folder_depth applies to the --folder values after it, and none follows\n"},
        {{"--folder_depth", "2", "d"},
         "Error: --folder_depth applies to the --folder values after it, and none follows\n"},
        {{"-f", "d", "--sort", "size"}, "Error: the sort order must be name or time\n"},
    };
    for (const auto& [options, err] : cases) {
        SCOPED_TRACE(options.back());
        std::vector<std::string> args = {"-m", "1K"};
        args.insert(args.end(), options.begin(), options.end());
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        // Refusal comes before anything is planned: standard output stays empty and the message is
        // the whole of standard error.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, err);
        EXPECT_EQ(result.status, 1);
    }
}
