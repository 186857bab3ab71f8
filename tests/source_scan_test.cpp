// The folder scans and the folder total on real trees, against the order the file system lists.
#include "scan/source_scan.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

struct unit_row {
    std::string path;  // bytes
    std::uint64_t size;
    std::string below;  // the part of path below the scanned folder
};

bool operator==(const unit_row& a, const unit_row& b) {
    return a.path == b.path && a.size == b.size && a.below == b.below;
}

std::ostream& operator<<(std::ostream& out, const unit_row& row) {
    return out << "{" << row.path << ", " << row.size << ", " << row.below << "}";
}

std::vector<unit_row> rows_of(const std::vector<SourceItem>& units) {
    std::vector<unit_row> rows;
    for (const SourceItem& unit : units) {
        rows.push_back(
            {unit.path.str(), unit.size, unit.path.str().substr(unit.path.relative_start())});
    }
    return rows;
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Expected add_folder units: the entries of units (name -> unit size) in listing order.
std::vector<unit_row> expected_folder(const std::string& value,
                                      const std::map<std::string, std::uint64_t>& units) {
    std::vector<unit_row> rows;
    for (const std::string& name : listing(value)) {
        const auto found = units.find(name);
        if (found != units.end()) rows.push_back({join(value, name), found->second, name});
    }
    return rows;
}

// Expected add_recursive_folder units: files (relative path -> size) met depth first in listing
// order, entering only the folders named in folders.
void expected_walk(const std::string& value, const std::string& relative,
                   const std::map<std::string, std::uint64_t>& files,
                   const std::set<std::string>& folders, std::vector<unit_row>& rows) {
    for (const std::string& name : listing(join(value, relative))) {
        const std::string below = join(relative, name);
        if (files.count(below) != 0) rows.push_back({join(value, below), files.at(below), below});
        if (folders.count(below) != 0) expected_walk(value, below, files, folders, rows);
    }
}

std::vector<unit_row> expected_recursive(const std::string& value,
                                         const std::map<std::string, std::uint64_t>& files,
                                         const std::set<std::string>& folders) {
    std::vector<unit_row> rows;
    expected_walk(value, "", files, folders, rows);
    return rows;
}

std::vector<unit_row> scan_folder(const std::string& value) {
    std::vector<SourceItem> units;
    add_folder(units, folder_path(decode_utf8(value)));
    return rows_of(units);
}

std::vector<unit_row> scan_recursive(const std::string& value) {
    std::vector<SourceItem> units;
    add_recursive_folder(units, folder_path(decode_utf8(value)));
    return rows_of(units);
}

// a.txt 10, empty/, sub/ with b.txt 20 and deeper/c.txt 30, z.txt 0.
void make_fixture(const temp_tree& tree, const std::string& folder) {
    tree.file(folder + "/a.txt", 10);
    tree.folder(folder + "/empty");
    tree.file(folder + "/sub/b.txt", 20);
    tree.file(folder + "/sub/deeper/c.txt", 30);
    tree.file(folder + "/z.txt", 0);
}

const std::map<std::string, std::uint64_t> fixture_units = {
    {"a.txt", 10}, {"empty", 0}, {"sub", 50}, {"z.txt", 0}};
const std::map<std::string, std::uint64_t> fixture_files = {
    {"a.txt", 10}, {"sub/b.txt", 20}, {"sub/deeper/c.txt", 30}, {"z.txt", 0}};
const std::set<std::string> fixture_folders = {"empty", "sub", "sub/deeper"};

// The failure a scan ends the run with: status 1, one line on standard error.
std::string scan_failure(void (*scan)(std::vector<SourceItem>&, const boost::filesystem::path&),
                         const std::string& value, std::vector<SourceItem>& units) {
    try {
        scan(units, folder_path(decode_utf8(value)));
    } catch (const run_exit& exit) {
        EXPECT_EQ(exit.status, 1);
        EXPECT_EQ(exit.stream, console_stream::err);
        return encode_utf8(exit.text);
    }
    return "no failure";
}

}  // namespace

TEST(source_scan, both_scans_follow_the_listing_order_and_the_path_rule) {
    temp_tree tree;
    make_fixture(tree, "F");
    // The value as typed: with no, one or two trailing slashes, and relative to the working folder.
    const std::string values[] = {tree.path("F"), tree.path("F/"), tree.path("F//"),
                                  tree.path("F/sub/..")};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        const std::vector<unit_row> folder_units = expected_folder(value, fixture_units);
        ASSERT_EQ(folder_units.size(), 4u);
        EXPECT_EQ(scan_folder(value), folder_units);
        const std::vector<unit_row> files =
            expected_recursive(value, fixture_files, fixture_folders);
        ASSERT_EQ(files.size(), 4u);
        EXPECT_EQ(scan_recursive(value), files);
        EXPECT_EQ(folder_size(folder_path(decode_utf8(value))), 60u);
    }
}

TEST(source_scan, empty_folders_give_zero_sized_units_or_none) {
    temp_tree tree;
    tree.folder("none");
    tree.folder("hollow/one");
    tree.folder("hollow/two/three");
    EXPECT_EQ(scan_folder(tree.path("none")), std::vector<unit_row>{});
    EXPECT_EQ(scan_recursive(tree.path("none")), std::vector<unit_row>{});
    EXPECT_EQ(folder_size(tree.path("none")), 0u);
    EXPECT_EQ(scan_folder(tree.path("hollow")),
              expected_folder(tree.path("hollow"), {{"one", 0}, {"two", 0}}));
    EXPECT_EQ(scan_recursive(tree.path("hollow")), std::vector<unit_row>{});
}

TEST(source_scan, names_are_bytes_and_hidden_entries_count) {
    temp_tree tree;
    const std::map<std::string, std::uint64_t> files = {
        {".hidden", 1}, {"caf\xC3\xA9", 2}, {"raw\xFF", 3}, {"back\\slash", 4}, {"tab\there", 5}};
    for (const auto& file : files) tree.file("N/" + file.first, file.second);
    EXPECT_EQ(scan_folder(tree.path("N")), expected_folder(tree.path("N"), files));
    EXPECT_EQ(scan_recursive(tree.path("N")), expected_recursive(tree.path("N"), files, {}));
    // The invalid byte is carried as U+DC00+byte in the wide path.
    std::vector<SourceItem> units;
    add_folder(units, folder_path(decode_utf8(tree.path("N"))));
    bool carried = false;
    for (const SourceItem& unit : units) {
        carried = carried || unit.path.view().substr(unit.path.relative_start()) == "raw\xFF";
    }
    EXPECT_TRUE(carried);
}

TEST(source_scan, a_folder_named_twice_gives_its_units_twice) {
    temp_tree tree;
    make_fixture(tree, "F");
    const std::string value = tree.path("F");
    std::vector<SourceItem> units;
    add_folder(units, folder_path(decode_utf8(value)));
    add_folder(units, folder_path(decode_utf8(value)));
    add_recursive_folder(units, folder_path(decode_utf8(value)));
    add_recursive_folder(units, folder_path(decode_utf8(value)));
    std::vector<unit_row> expected;
    for (const auto& part :
         {expected_folder(value, fixture_units), expected_folder(value, fixture_units),
          expected_recursive(value, fixture_files, fixture_folders),
          expected_recursive(value, fixture_files, fixture_folders)}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(rows_of(units), expected);
}

namespace {

struct size_recorder : unit_sink {
    void unit_ready(std::uint64_t size) override { sizes.push_back(size); }
    std::vector<std::uint64_t> sizes;
};

}  // namespace

// The sink takes every unit once, in the units' order, with its final size: a folder unit's
// after its whole tree, on either scan and across two folder values.
TEST(source_scan, the_sink_takes_each_unit_in_order_once_its_size_is_final) {
    temp_tree tree;
    make_fixture(tree, "F");
    tree.file("G/deep/er/a", 7);
    tree.file("G/deep/b", 8);
    tree.file("G/top", 9);
    tree.folder("G/empty");
    std::vector<SourceItem> units;
    size_recorder sink;
    add_folder(units, folder_path(decode_utf8(tree.path("F"))), walk_options{}, 1, nullptr, nullptr,
               &sink);
    add_folder(units, folder_path(decode_utf8(tree.path("G"))), walk_options{}, 2, nullptr, nullptr,
               &sink);
    add_recursive_folder(units, folder_path(decode_utf8(tree.path("G"))), walk_options{}, nullptr,
                         &sink);
    std::vector<std::uint64_t> sizes;
    for (const SourceItem& unit : units) sizes.push_back(unit.size);
    EXPECT_EQ(sink.sizes, sizes);
    EXPECT_EQ(units.size(), 4u + 3u + 3u);
}

TEST(source_scan, pipes_and_sockets_are_skipped) {
    temp_tree tree;
    tree.file("S/a.txt", 10);
    tree.file("S/sub/b.txt", 20);
    ASSERT_EQ(mkfifo(tree.path("S/pipe").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(tree.path("S/sub/pipe").c_str(), 0644), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = tree.path("S/sub/sock");
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(fd);

    const std::string value = tree.path("S");
    EXPECT_EQ(scan_folder(value), expected_folder(value, {{"a.txt", 10}, {"sub", 20}}));
    EXPECT_EQ(scan_recursive(value),
              expected_recursive(value, {{"a.txt", 10}, {"sub/b.txt", 20}}, {"sub"}));
    EXPECT_EQ(folder_size(tree.path("S/sub")), 20u);
}

// Links count as their targets; a folder is walked once per scan, whichever route reaches it
// first (a second link to it, a link back up the tree, a cycle); links that lead nowhere are
// skipped.
TEST(source_scan, links_are_followed_and_each_folder_is_walked_once) {
    temp_tree tree;
    tree.file("L/a.txt", 10);
    tree.file("L/real/r.txt", 5);
    tree.file("outside/o.txt", 7);
    tree.symlink("a.txt", "L/file_link");
    tree.symlink("real", "L/folder_link");
    tree.symlink("../outside", "L/outside_link");
    tree.symlink("missing", "L/dangling");
    tree.symlink("self_loop", "L/self_loop");
    tree.symlink("..", "L/real/up");       // back to L
    tree.symlink(".", "L/real/me");        // the folder itself
    tree.symlink("../L", "outside/back");  // into L, which is on the path when reached from it

    const std::string value = tree.path("L");
    // real and folder_link are one folder: the first listed is walked, the other passed by.
    std::string first = "real";
    for (const std::string& name : listing(value)) {
        if (name == "real" || name == "folder_link") {
            first = name;
            break;
        }
    }
    EXPECT_EQ(scan_folder(value),
              expected_folder(value,
                              {{"a.txt", 10}, {"file_link", 10}, {first, 5}, {"outside_link", 7}}));
    EXPECT_EQ(
        scan_recursive(value),
        expected_recursive(
            value,
            {{"a.txt", 10}, {"file_link", 10}, {first + "/r.txt", 5}, {"outside_link/o.txt", 7}},
            {first, "outside_link"}));
    EXPECT_EQ(folder_size(value), 32u);
    // Reached from outside, L is walked, but its link back to outside is not entered again.
    EXPECT_EQ(folder_size(tree.path("outside")), 7u + 25u);
    // A link up the tree is followed once: from real the walk climbs into L and stops only where
    // it would come back to real.
    EXPECT_EQ(folder_size(tree.path("L/folder_link")), 5u + 10u + 10u + 7u);
}

// Sub-folders are opened relative to their parent, so depth is no limit: this tree's paths are
// longer than PATH_MAX (4096).
TEST(source_scan, a_tree_deeper_than_the_longest_path_is_scanned) {
    temp_tree tree;
    const std::string level(200, 'd');
    const int depth = 25;
    std::vector<int> fds{open(tree.root().c_str(), O_RDONLY | O_DIRECTORY)};
    for (int k = 0; k < depth; ++k) {
        ASSERT_EQ(mkdirat(fds.back(), level.c_str(), 0755), 0);
        fds.push_back(openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fds.back(), 0);
    }
    const int file = openat(fds.back(), "bottom.bin", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(ftruncate(file, 7), 0);
    close(file);

    std::string below;
    for (int k = 0; k < depth; ++k) below += level + "/";
    below += "bottom.bin";
    ASSERT_GT(tree.root().size() + below.size(), 4096u);
    EXPECT_EQ(scan_recursive(tree.root()),
              (std::vector<unit_row>{{tree.root() + "/" + below, 7, below}}));
    EXPECT_EQ(scan_folder(tree.root()),
              (std::vector<unit_row>{{tree.root() + "/" + level, 7, level}}));
    EXPECT_EQ(folder_size(tree.root()), 7u);

    // Removed here from the bottom up: a removal by whole paths would fail on these.
    unlinkat(fds.back(), "bottom.bin", 0);
    for (int k = depth; k > 0; --k) {
        close(fds[k]);
        unlinkat(fds[k - 1], level.c_str(), AT_REMOVEDIR);
    }
    close(fds[0]);
}

TEST(source_scan, a_sub_folder_that_cannot_be_listed_ends_the_run) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "running as root, which may list every folder: permission denied cannot "
                        "be shown";
    }
    temp_tree tree;
    make_fixture(tree, "F");
    const std::string value = tree.path("F");
    const std::string locked = tree.path("F/sub/deeper");
    // The units that come before sub in listing order stay.
    std::vector<unit_row> before_sub;
    for (const unit_row& row : expected_folder(value, fixture_units)) {
        if (row.below == "sub") break;
        before_sub.push_back(row);
    }
    std::vector<unit_row> before_deeper;
    for (const unit_row& row : expected_recursive(value, fixture_files, fixture_folders)) {
        if (row.below == "sub/deeper/c.txt") break;
        before_deeper.push_back(row);
    }
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const std::string message = "Error: cannot list folder '" + locked + "': Permission denied\n";
    std::vector<SourceItem> units;
    EXPECT_EQ(scan_failure(add_folder, value, units), message);
    EXPECT_EQ(rows_of(units), before_sub);
    units.clear();
    EXPECT_EQ(scan_failure(add_recursive_folder, value, units), message);
    EXPECT_EQ(rows_of(units), before_deeper);
    chmod(locked.c_str(), 0755);
}

TEST(source_scan, a_folder_that_is_gone_or_no_folder_ends_the_run) {
    temp_tree tree;
    tree.file("plain.txt", 3);
    struct case_row {
        void (*scan)(std::vector<SourceItem>&, const boost::filesystem::path&);
        std::string value;
        std::string message;
    };
    const case_row cases[] = {
        {add_folder, tree.path("missing"),
         "Error: cannot read the status of '" + tree.path("missing") +
             "': No such file or directory\n"},
        {add_recursive_folder, tree.path("missing"),
         "Error: cannot read the status of '" + tree.path("missing") +
             "': No such file or directory\n"},
        {add_folder, tree.path("plain.txt"),
         "Error: cannot list folder '" + tree.path("plain.txt") + "': Not a directory\n"},
        {add_recursive_folder, tree.path("plain.txt"),
         "Error: cannot list folder '" + tree.path("plain.txt") + "': Not a directory\n"},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.value);
        std::vector<SourceItem> units;
        EXPECT_EQ(scan_failure(row.scan, row.value, units), row.message);
        EXPECT_TRUE(units.empty());
    }
    try {
        folder_size(tree.path("missing"));
        ADD_FAILURE() << "folder_size of a missing folder returned";
    } catch (const run_exit& exit) {
        EXPECT_EQ(encode_utf8(exit.text), cases[0].message);
    }
}

TEST(source_scan, a_folder_path_is_the_text_as_typed) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"a\\b", "a\\b"},
        {L"//:x", "//:x"},
        {L"caf\u00E9/", "caf\xC3\xA9/"},
        {std::wstring(L"raw") + wchar_t(0xDCFF), "raw\xFF"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.second);
        EXPECT_EQ(folder_path(row.first).native(), row.second);
    }
}
