// The folder walk on hostile trees: totals past 64 bits, link ladders and cycles, trees deeper
// than the open-file limit, folders that vanish mid-walk, and walks kept on one file system.
#include "walk/folder_walk.hpp"
#include "walk/folder_listing.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "scan/source_scan.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

constexpr std::uint64_t two_62 = std::uint64_t{1} << 62;

// A fresh folder under /dev/shm (a tmpfs on Linux), removed at the end; empty when none can be
// made.
class shm_folder {
  public:
    shm_folder() {
        std::string pattern = "/dev/shm/trevisk-test-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~shm_folder() {
        boost::system::error_code ignored;
        if (!path_.empty()) boost::filesystem::remove_all(path_, ignored);
    }
    shm_folder(const shm_folder&) = delete;
    shm_folder& operator=(const shm_folder&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

bool allows_large_files(const std::string& folder) {
    if (folder.empty()) return false;
    const std::string probe = folder + "/probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool large = ::ftruncate(fd, static_cast<off_t>(two_62)) == 0;
    ::close(fd);
    std::remove(probe.c_str());
    return large;
}

void make_sparse(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

std::vector<std::uint64_t> sorted_sizes(const std::vector<SourceItem>& units) {
    std::vector<std::uint64_t> sizes;
    for (const SourceItem& unit : units) sizes.push_back(unit.size);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::vector<SourceItem> recursive_units(const std::string& folder, const walk_options& options) {
    std::vector<SourceItem> units;
    add_recursive_folder(units, folder_path(decode_utf8(folder)), options);
    return units;
}

std::vector<SourceItem> folder_units(const std::string& folder, const walk_options& options) {
    std::vector<SourceItem> units;
    add_folder(units, folder_path(decode_utf8(folder)), options, 1);
    return units;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(folder_walk, totals_saturate_instead_of_wrapping) {
    struct case_row {
        std::uint64_t a, b, sum;
    };
    const case_row cases[] = {
        {0, 0, 0},
        {2, 3, 5},
        {saturated_size - 1, 1, saturated_size},
        {saturated_size, 1, saturated_size},
        {saturated_size, saturated_size, saturated_size},
        {two_62 * 2, two_62 * 2, saturated_size},
        {two_62 * 3 + 75, two_62 + 25, saturated_size},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(std::to_string(row.a) + " + " + std::to_string(row.b));
        EXPECT_EQ(add_saturating(row.a, row.b), row.sum);
        EXPECT_EQ(add_saturating(row.b, row.a), row.sum);
    }
}

// Four files of 2^62 + 25 bytes add up to 2^64 + 100: the folder's unit must be too big for any
// medium, not 100 bytes.
TEST(folder_walk, a_folder_total_past_64_bits_is_too_big_for_any_medium) {
    // The test's temporary folder when its file system takes such files (xfs, btrfs), else
    // /dev/shm (tmpfs).
    temp_tree tree;
    const shm_folder shm;
    const std::string large = allows_large_files(tree.root())  ? tree.root()
                              : allows_large_files(shm.path()) ? shm.path()
                                                               : "";
    if (large.empty()) {
        GTEST_SKIP() << "no file system here takes files of 2^62 bytes (tried the temporary "
                        "folder and /dev/shm)";
    }
    const std::string top = large + "/F";
    ASSERT_EQ(::mkdir(top.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((top + "/sub").c_str(), 0755), 0);
    for (const char* name : {"a", "b", "c", "d"}) make_sparse(top + "/sub/" + name, two_62 + 25);
    make_sparse(top + "/small", 5);

    EXPECT_EQ(folder_size(top), saturated_size);
    EXPECT_EQ(sorted_sizes(folder_units(top, {})), (std::vector<std::uint64_t>{5, saturated_size}));
    EXPECT_EQ(sorted_sizes(recursive_units(top, {})),
              (std::vector<std::uint64_t>{5, two_62 + 25, two_62 + 25, two_62 + 25, two_62 + 25}));

    const program_result run = run_trevisk({"-m", "1M", "-f", top});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "File too big for media: 18446744073709551615\t" + top + "/sub\nAborting\n");
    EXPECT_EQ(run.status, 1);
}

// Each folder is walked once per scan: a ladder of 25 folders, each with two links to the next,
// gives its one file once (not 2^24 times), and a cycle reached by two routes ends.
TEST(folder_walk, link_ladders_and_cycles_walk_each_folder_once) {
    temp_tree tree;
    const int rungs = 25;
    for (int k = 0; k + 1 < rungs; ++k) {
        const std::string next = "../s" + std::to_string(k + 1);
        tree.symlink(next, "ladder/s" + std::to_string(k) + "/a");
        tree.symlink(next, "ladder/s" + std::to_string(k) + "/b");
    }
    tree.file("ladder/s" + std::to_string(rungs - 1) + "/f", 3);
    // A holds two routes to B; B leads back to A.
    tree.file("cycle/A/g", 2);
    tree.file("cycle/B/f", 4);
    tree.symlink("../B", "cycle/A/x");
    tree.symlink("../B", "cycle/A/y");
    tree.symlink("../A", "cycle/B/back");

    struct case_row {
        std::string top;
        std::vector<std::uint64_t> file_sizes;    // the recursive scan's units
        std::vector<std::uint64_t> folder_sizes;  // the folder scan's units
    };
    const case_row cases[] = {
        {tree.path("ladder/s0"), {3}, {3}},
        {tree.path("cycle/A"), {2, 4}, {2, 4}},
        {tree.path("cycle"), {2, 4}, {6}},  // whichever of A and B comes first holds the other
        {tree.path("cycle/B/back/x"), {2, 4}, {2, 4}},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.top);
        EXPECT_EQ(sorted_sizes(recursive_units(row.top, {})), row.file_sizes);
        EXPECT_EQ(sorted_sizes(folder_units(row.top, {})), row.folder_sizes);
    }
}

// 5,000 levels under an open-file limit of 64: the walk keeps a bounded number of folders open,
// so the tree is planned like any other. The binary runs in a child whose limit is lowered.
TEST(folder_walk, a_tree_deeper_than_the_open_file_limit_is_planned) {
    temp_tree tree;
    const int depth = 5000;
    int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int k = 0; k < depth; ++k) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0) << k;
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0) << k;
        fd = next;
    }
    const int file = ::openat(fd, "bottom.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::ftruncate(file, 7), 0);
    ::close(file);
    ::close(fd);
    std::string bottom = tree.root();
    for (int k = 0; k < depth; ++k) bottom += "/d";
    bottom += "/bottom.bin";

    struct case_row {
        const char* option;
        std::string unit_line;  // as the verbose unit listing writes it
    };
    const case_row cases[] = {
        {"-r", bottom + "\t7\n"},
        {"-f", tree.root() + "/d\t7\n"},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.option);
        const program_result run = run_command(
            {"/bin/sh", "-c", "ulimit -n 64 && exec \"$0\" \"$@\"", trevisk_binary(), "-v", "-m",
             "1M", "-o", tree.path("layout.json"), row.option, tree.root() + "/"});
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains("\n" + run.out, "\n" + row.unit_line));
    }
    // Removed by a walk that, like ours, never needs the whole path.
    EXPECT_EQ(run_command({"/bin/rm", "-rf", tree.path("d")}).status, 0);
}

namespace {

enum class vanish_mode { renamed, replaced_by_file };
std::string vanish_path;
std::string vanish_away;
vanish_mode vanish_how = vanish_mode::renamed;

void vanish_hook(const std::string& path) {
    if (path != vanish_path) return;
    ASSERT_EQ(std::rename(path.c_str(), vanish_away.c_str()), 0);
    if (vanish_how == vanish_mode::replaced_by_file) make_sparse(path, 11);
}

}  // namespace

// A folder gone between its status query and its opening is passed by, as an entry gone before
// its status query is: the hook takes it away at that very moment.
TEST(folder_walk, a_folder_that_vanishes_before_its_opening_is_passed_by) {
    struct case_row {
        vanish_mode how;
        bool recursive;
    };
    const case_row cases[] = {
        {vanish_mode::renamed, true},
        {vanish_mode::renamed, false},
        {vanish_mode::replaced_by_file, true},
        {vanish_mode::replaced_by_file, false},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.how)) + (row.recursive ? " -r" : " -f"));
        temp_tree tree;
        tree.file("V/a.txt", 1);
        tree.file("V/gone/x.txt", 10);
        tree.file("V/z/y.txt", 5);
        vanish_path = tree.path("V/gone");
        vanish_away = tree.path("away");
        vanish_how = row.how;
        set_walk_test_hook(vanish_hook);
        const std::vector<SourceItem> units =
            row.recursive ? recursive_units(tree.path("V"), {}) : folder_units(tree.path("V"), {});
        set_walk_test_hook(nullptr);
        EXPECT_TRUE(boost::filesystem::exists(vanish_away)) << "the hook never ran";
        EXPECT_EQ(sorted_sizes(units), (std::vector<std::uint64_t>{1, 5}));
    }
}

// A folder removed while it is open (its listing reads ENOENT) is passed by like one removed
// before its opening, not the end of the run.
TEST(folder_walk, a_folder_removed_while_open_lists_as_empty) {
    temp_tree tree;
    const std::string gone = tree.folder("gone");
    const int fd = ::open(gone.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    folder_listing listing;
    const walk_failure failure = read_listing(fd, gone + "/", gone.size() + 1, {}, listing);
    ::close(fd);
    EXPECT_EQ(failure.what, nullptr);
    EXPECT_TRUE(listing.entries.empty());
}

// With one_file_system (-x) a folder on another device, here a tmpfs reached through a link, is
// not entered; nor is /proc.
TEST(folder_walk, one_file_system_keeps_the_walk_on_the_top_folders_device) {
    temp_tree tree;
    const shm_folder shm;
    struct stat shm_info, tree_info;
    if (shm.path().empty() || ::stat(shm.path().c_str(), &shm_info) != 0 ||
        ::stat(tree.root().c_str(), &tree_info) != 0 || shm_info.st_dev == tree_info.st_dev) {
        GTEST_SKIP() << "no folder on another device than the temporary folder (/dev/shm)";
    }
    make_sparse(shm.path() + "/s.txt", 9);
    tree.file("F/a.txt", 1);
    tree.file("F/local/l.txt", 2);
    tree.symlink(shm.path(), "F/elsewhere");
    tree.file("G/g.txt", 4);
    tree.symlink("/proc", "G/proc");

    walk_options same_device;
    same_device.one_file_system = true;
    EXPECT_EQ(folder_size(tree.path("F")), 12u);
    EXPECT_EQ(folder_size(tree.path("F"), same_device), 3u);
    EXPECT_EQ(sorted_sizes(recursive_units(tree.path("F"), same_device)),
              (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(sorted_sizes(folder_units(tree.path("F"), same_device)),
              (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(folder_size(tree.path("G"), same_device), 4u);

    for (const char* option : {"-x", "--one_file_system"}) {
        SCOPED_TRACE(option);
        const program_result run =
            run_trevisk({option, "-v", "-m", "1M", "-o", "layout.json", "-r", "F", "-r", "G"},
                        {{"LANG", "C.UTF-8"}}, tree.root());
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(contains(run.out, "\nF/a.txt\t1\n"));
        EXPECT_FALSE(contains(run.out, "elsewhere"));
        EXPECT_FALSE(contains(run.out, "G/proc"));
    }
}
