// The contents scan: which folder units a path list may name in one line, and folder units of
// any depth the walk takes, with --path_lists and --iso alike.
#include "scan/contents_scan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// A chain of depth folders "d" below folder, one file of 7 bytes at its bottom; made relative to
// each open folder, as no path of that length can be opened in one call.
void make_chain(const std::string& folder, int depth) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int k = 0; k < depth; ++k) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << k;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0) << k;
        fd = next;
    }
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT, 0644);
    ::close(fd);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, 7), 0);
    ::close(file);
}

}  // namespace

// One line stores a folder as the image tool finds it; the walk's units may only be stored so
// when the tool finds nothing there that the walk did not take as it is.
TEST(contents_scan, a_folder_unit_is_whole_only_when_the_walk_passed_nothing_by_inside_it) {
    struct case_row {
        const char* name;
        std::function<void(const temp_tree&)> make;  // below top/u, the folder unit
        std::vector<std::string> excludes;
        bool whole;
    };
    const case_row cases[] = {
        {"files and folders only, an empty one too",
         [](const temp_tree& t) {
             t.file("top/u/sub/b.bin", 2);
             t.folder("top/u/empty");
         },
         {},
         true},
        {"an excluded file inside",
         [](const temp_tree& t) { t.file("top/u/skip.tmp", 3); },
         {"*.tmp"},
         false},
        {"an excluded file beside the unit, not in it",
         [](const temp_tree& t) { t.file("top/skip.tmp", 3); },
         {"*.tmp"},
         true},
        {"a link that leads nowhere",
         [](const temp_tree& t) { t.symlink("nowhere", "top/u/sub/dangling"); },
         {},
         false},
        {"a link to a file",
         [](const temp_tree& t) { t.symlink("../a.bin", "top/u/sub/link"); },
         {},
         false},
        {"a pipe",
         [](const temp_tree& t) {
             t.folder("top/u/sub");
             ASSERT_EQ(::mkfifo(t.path("top/u/sub/pipe").c_str(), 0644), 0);
         },
         {},
         false},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.name);
        temp_tree tree;
        tree.file("top/u/a.bin", 1);
        row.make(tree);
        command_line_values values;
        values.folders = {tree.path("top")};
        for (const std::string& text : row.excludes) {
            values.walk.excludes.push_back(read_exclude_pattern(text, false));
        }
        std::vector<SourceItem> units;
        const disc_contents contents = collect_disc_units(values, units);
        ASSERT_EQ(units.size(), 1u);
        EXPECT_EQ(units[0].path, tree.path("top/u"));
        EXPECT_EQ(listed_whole(contents, 0), row.whole);
    }
}

// A unit list's folder goes through the same walk: what it passes by there counts the same.
TEST(contents_scan, a_listed_folder_is_whole_by_the_same_rule) {
    temp_tree tree;
    tree.file("plain/a.bin", 1);
    tree.file("broken/a.bin", 1);
    tree.symlink("nowhere", "broken/dangling");
    tree.write("units.tsv", "1\t" + tree.path("plain") + "\n1\t" + tree.path("broken") + "\n");
    command_line_values values;
    values.list = tree.path("units.tsv");
    std::vector<SourceItem> units;
    const disc_contents contents = collect_disc_units(values, units);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_TRUE(listed_whole(contents, 0));
    EXPECT_FALSE(listed_whole(contents, 1));
}

// A folder unit 30,000 levels deep, under a stack of 256 KiB and 64 open files: the lists and the
// ISO sizes come from the one walk, which keeps neither a frame nor a folder open per level.
TEST(contents_scan, a_folder_unit_deeper_than_any_stack_is_listed_and_sized) {
    temp_tree tree;
    tree.folder("top/u");
    make_chain(tree.path("top/u"), 30000);
    const std::string list_line = "top/u=" + tree.path("top/u") + "\n";
    struct case_row {
        const char* name;
        std::vector<std::string> args;
    };
    const case_row cases[] = {
        {"path lists", {"-m", "1G", "-p", tree.path("lists"), "-f", tree.path("top")}},
        {"ISO sizes", {"-m", "1G", "-s", "-f", tree.path("top")}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> command = {"/bin/sh", "-c",
                                            "ulimit -s 256 && ulimit -n 64 && exec \"$0\" \"$@\"",
                                            trevisk_binary()};
        command.insert(command.end(), row.args.begin(), row.args.end());
        const program_result run = run_command(command);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("\"" + tree.path("top/u") + "\""), std::string::npos) << run.out;
    }
    EXPECT_EQ(tree.read("lists/medium-1.list"), list_line);
    // Removed by a walk that, like ours, never needs the whole path.
    EXPECT_EQ(run_command({"/bin/rm", "-rf", tree.path("top")}).status, 0);
}
