// Whole runs that plan discs and write path lists, checked against real images: what both tools
// build from the lists is read back byte for byte, and failures leave earlier files as they were.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "iso_tools.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

std::vector<std::string> lists_in(const std::string& folder) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every regular file of an image (path below its root, then content), as xorriso extracts it.
std::map<std::string, std::string> image_files(const temp_tree& tree, const std::string& tool,
                                               const std::string& list) {
    const std::string image = tree.path("image.iso"), out = tree.path("extracted");
    fs::remove_all(out);
    const std::string build = tool + " -quiet -graft-points -J -R -path-list '" + list + "' -o '" +
                              image + "' 2>/dev/null";
    const std::string extract =
        "xorriso -osirrox on -indev '" + image + "' -extract / '" + out + "' >/dev/null 2>&1";
    std::map<std::string, std::string> files;
    if (std::system(build.c_str()) != 0 || std::system(extract.c_str()) != 0) return files;
    for (fs::recursive_directory_iterator it(out), end; it != end; ++it) {
        if (!fs::is_regular_file(it->symlink_status())) continue;
        files[it->path().string().substr(out.size() + 1)] =
            tree.read(it->path().string().substr(tree.root().size() + 1));
    }
    return files;
}

}  // namespace

// Same-named sub-folders of two --folder values stay apart under the folders' own names; a link
// to a file and a link to a folder, as units and inside a folder unit, reach the disc as the data
// they lead to. A -p folder of an earlier, larger plan keeps only the new lists.
TEST(disc_lists, images_hold_every_planned_file_byte_for_byte) {
    temp_tree tree;
    tree.write("Pics/2021/06/a.jpg", "photo of 2021");
    tree.write("Pics/2022/06/a.jpg", "photo of 2022");
    tree.write("real/file.txt", "linked file");
    tree.write("real/sub/deep.txt", "in a linked folder");
    tree.write("src/mixed/own.txt", "own file");
    tree.symlink("../real/file.txt", "src/file_link");
    tree.symlink("../real", "src/folder_link");
    tree.symlink("../../real/file.txt", "src/mixed/inner_link");
    for (const char* old : {"medium-1.list", "medium-01.list", "medium-12.list", "keep.txt"}) {
        tree.write(std::string("L/") + old, "old");
    }
    struct run_case {
        std::vector<std::string> args;
        std::map<std::string, std::string> files;
    };
    const run_case cases[] = {
        {{"-f", "Pics/2021", "-f", "Pics/2022"},
         {{"2021/06/a.jpg", "photo of 2021"}, {"2022/06/a.jpg", "photo of 2022"}}},
        {{"-f", "src"},
         {{"src/file_link", "linked file"},
          {"src/folder_link/file.txt", "linked file"},
          {"src/folder_link/sub/deep.txt", "in a linked folder"},
          {"src/mixed/own.txt", "own file"},
          {"src/mixed/inner_link", "linked file"}}},
        {{"-r", "src"},
         {{"src/file_link", "linked file"},
          {"src/folder_link/file.txt", "linked file"},
          {"src/folder_link/sub/deep.txt", "in a linked folder"},
          {"src/mixed/own.txt", "own file"},
          {"src/mixed/inner_link", "linked file"}}},
    };
    for (const run_case& row : cases) {
        SCOPED_TRACE(row.args[1]);
        std::vector<std::string> args{"--iso", "-m", "cd700", "-p", "L"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(lists_in(tree.path("L")),
                  (std::vector<std::string>{"keep.txt", "medium-1.list", "medium-lists.sha256"}));
        for (const char* tool : {xorriso_tool, genisoimage_tool}) {
            SCOPED_TRACE(tool);
            EXPECT_EQ(image_files(tree, tool, tree.path("L/medium-1.list")), row.files);
        }
    }
}

// A refusal comes before anything is written: a name no list can hold. The earlier report and
// lists stay as they were. (Two sources with the same relative path are no refusal: their units go
// to different media.)
TEST(disc_lists, a_refused_plan_writes_nothing) {
    temp_tree tree;
    for (int i = 0; i < 3; ++i) tree.file("d/f" + std::to_string(i), 600);
    tree.file("d/two\nlines", 600);
    tree.write("report.json", "old report");
    tree.write("L/medium-1.list", "old list");
    const program_result result = run_trevisk({"-o", "report.json", "-p", "L", "-m", "1M", "d"},
                                              {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "Error: A path list cannot hold a name with a line break: d/two\\nlines (leave it out "
        "with --exclude, or plan a folder above it as one unit with -f)\n");
    EXPECT_EQ(tree.read("report.json"), "old report");
    EXPECT_EQ(lists_in(tree.path("L")), std::vector<std::string>{"medium-1.list"});
    EXPECT_EQ(tree.read("L/medium-1.list"), "old list");
}

// A report write cut short (here by the file size limit's signal) leaves the old report whole.
TEST(disc_lists, a_report_write_cut_short_leaves_the_old_report) {
    temp_tree tree;
    for (int i = 0; i < 200; ++i) tree.file("d/file-" + std::to_string(i), 1000);
    tree.write("report.json", "old report");
    const std::string command =
        "ulimit -f 1; exec '" + trevisk_binary() + "' -m 1M -o report.json d";
    const program_result result =
        run_command({"/bin/sh", "-c", command}, {{"LANG", "C"}}, tree.root());
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(tree.read("report.json"), "old report");
}

// Many long names in one folder: genisoimage's records are longer than xorriso's, and no image
// of either tool may exceed its medium.
TEST(disc_lists, long_names_fit_for_both_tools) {
    temp_tree tree;
    for (int i = 0; i < 3586; ++i) {
        std::string name = std::to_string(i);
        tree.file("d/" + name + std::string(110 - name.size(), 'n'), 40000 + 97 * (i % 300));
    }
    const program_result result =
        run_trevisk({"--iso", "-m", "40M", "-p", "L", "-r", "d"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lists = lists_in(tree.path("L"));
    ASSERT_EQ(lists.back(), "medium-lists.sha256");
    lists.pop_back();
    ASSERT_GE(lists.size(), 3u);
    for (const std::string& list : lists) {
        SCOPED_TRACE(list);
        for (const char* tool : {xorriso_tool, genisoimage_tool}) {
            SCOPED_TRACE(tool);
            const std::uint64_t real = image_size(tool, tree.path("L/" + list));
            EXPECT_GT(real, 0u);
            EXPECT_LE(real, 40u << 20);
        }
    }
}
