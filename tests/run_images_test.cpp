// --images as a user meets it: a tree with hostile names, links and hard links comes back byte
// for byte from the image (extracted with xorriso), a file of 4 GiB is stored at level 3, an
// unreadable file is refused or left out, and a disk that fills leaves no partial image.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

constexpr const char* xorriso = "/usr/bin/xorriso";
constexpr const char* setpriv = "/usr/bin/setpriv";

bool build_has_images() {
    return std::string(TREVISK_EXPECTED_BUILT_WITH).find("libisofs on") != std::string::npos;
}

std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
    return bytes;
}

// Every file below folder by its path there: its bytes, mode and modification time.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        struct stat info;
        if (::stat(it->path().c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        const std::string relative = it->path().string().substr(folder.size() + 1);
        std::string bytes;
        if (std::FILE* file = std::fopen(it->path().c_str(), "rb")) {
            char piece[65536];
            std::size_t got;
            while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.append(piece, got);
            std::fclose(file);
        }
        files[relative] = std::to_string(info.st_mode & 07777) + " " +
                          std::to_string(info.st_mtime) + " " + bytes;
    }
    return files;
}

// The tree every test plans: names an image tool could trip on, a link, a hard link, an empty
// file, files of given modes and times.
void hostile_tree(const temp_tree& tree) {
    tree.write("src/plain.txt", "plain\n");
    tree.write("src/a name with spaces = and \\ back", random_bytes(70000, 1));
    tree.write("src/-leading dash", "dash\n");
    tree.write(
        "src/\xc3\xbcn\xc3\xaf c\xc3\xb6"
        "de \xe2\x9c\x93.txt",
        random_bytes(3000, 2));
    tree.write("src/not utf-8 \xff\xfe.bin", random_bytes(5000, 3));
    tree.write("src/sub/deep/deeper/data.bin", random_bytes(300000, 4));
    tree.write("src/sub/empty", "");
    fs::create_hard_link(tree.path("src/sub/deep/deeper/data.bin"), tree.path("src/sub/hard"));
    tree.symlink("../plain.txt", "src/sub/link to plain");
    ::chmod(tree.path("src/plain.txt").c_str(), 0640);
    const struct timespec times[2] = {{981173106, 0}, {981173106, 0}};
    ::utimensat(AT_FDCWD, tree.path("src/-leading dash").c_str(), times, 0);
}

std::uint64_t file_size(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

}  // namespace

TEST(run_images, a_build_without_libisofs_says_images_are_not_available) {
    if (build_has_images()) GTEST_SKIP() << "this build has libisofs";
    temp_tree tree;
    tree.write("src/a", "a");
    // --verify's status 1 says a disc differs: one it cannot check is status 2.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"-m", "cd700", "--images", "imgs", "src"}, 1}, {{"--verify", "imgs/medium-1.iso"}, 2}};
    for (const auto& [args, status] : cases) {
        const program_result result = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(result.status, status);
        EXPECT_NE(result.err.find("is not available: this build of trevisk has no libisofs\n"),
                  std::string::npos)
            << result.err;
    }
}

TEST(run_images, a_hostile_tree_comes_back_byte_for_byte) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    if (::access(xorriso, X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
    temp_tree tree;
    hostile_tree(tree);
    // As folder units (one graft line for a whole folder) and as file units, each image read
    // back once written.
    for (const std::vector<std::string>& units :
         {std::vector<std::string>{"-f", "src"},
          std::vector<std::string>{"-r", "src", "--check_images"}}) {
        SCOPED_TRACE(units[0]);
        std::vector<std::string> args{"-m",   "cd700", "-p",        "lists",   "--images",
                                      "imgs", "-o",    "plan.json", "--label", "Hostile"};
        args.insert(args.end(), units.begin(), units.end());
        const program_result run = run_trevisk(args, {{"LANG", "C.UTF-8"}}, tree.root());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const std::string image = tree.path("imgs/medium-1.iso");
        // The library's image is the one xorriso makes of the same list, to the sector.
        const program_result size =
            run_command({xorriso, "-as", "mkisofs", "-print-size", "-quiet", "-graft-points", "-J",
                         "-R", "-path-list", tree.path("lists/medium-1.list")},
                        {{"LANG", "C.UTF-8"}}, tree.root());
        EXPECT_EQ(std::stoull(size.out) * 2048, file_size(image));
        EXPECT_NE(tree.read("plan.json")
                      .find("\"free\" : " + std::to_string(737148928 - file_size(image))),
                  std::string::npos);
        const program_result pvd = run_command({xorriso, "-indev", image, "-pvd_info"});
        EXPECT_NE(pvd.out.find("Volume Id    : Hostile 1/1\n"), std::string::npos) << pvd.out;
        fs::remove_all(tree.path("out"));
        const program_result extract = run_command(
            {xorriso, "-osirrox", "on", "-indev", image, "-extract", "/", tree.path("out")});
        ASSERT_EQ(extract.status, 0) << extract.err;
        std::map<std::string, std::string> expected = files_below(tree.path("src"));
        EXPECT_EQ(files_below(tree.path("out/src")), expected);
        const program_result check = run_trevisk({"--verify", image}, {}, tree.root());
        EXPECT_EQ(check.status, 0) << check.out;
        EXPECT_EQ(check.out, "Medium 1 of 1 (Hostile 1/1): 9 files, 662.1 KiB: all match\n");
    }
}

TEST(run_images, a_file_of_4_gib_is_stored_at_level_3) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    if (::access(xorriso, X_OK) != 0) GTEST_SKIP() << "xorriso is not installed";
    temp_tree tree;
    const std::uint64_t huge = (std::uint64_t(4) << 30) + 5000;
    const std::string path = tree.file("big/huge.bin", huge);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_blocks) * 512 > huge / 2) {
        GTEST_SKIP() << "the file system keeps no sparse file";
    }
    tree.write("big/small.txt", "small\n");
    const program_result run =
        run_trevisk({"-m", "bd", "--images", "imgs", "-r", "big"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no advice to build at level 3: the image is
    const std::string image = tree.path("imgs/medium-1.iso");
    // Two extents: only level 3 can hold the file; the image's holes keep it small on disk.
    const program_result sections = run_command(
        {xorriso, "-indev", image, "-find", "/big/huge.bin", "-exec", "report_sections"});
    EXPECT_NE(sections.out.find("lba:  1 ,"), std::string::npos) << sections.out;
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    EXPECT_GT(static_cast<std::uint64_t>(info.st_size), huge);
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, huge / 2);
    // The manifest holds the digest of 4 GiB and 5000 bytes of zeros (sha256sum's), recorded as
    // they went in.
    EXPECT_NE(tree.read("imgs/medium-1.sha256")
                  .find("#size 4294972296\n"
                        "13e213877a46865811c71562f990017ef812f03afeddc58a42f12230547abf36  "
                        "big/huge.bin\n"),
              std::string::npos);
}

namespace {

// The command that runs trevisk as a user who may not read a file of mode 000: the test's own
// user when it is not root (root may read any file), else nobody by setpriv; empty when none.
std::vector<std::string> as_reader() {
    if (::geteuid() != 0) return {trevisk_binary()};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::access(setpriv, X_OK) != 0) return {};
    return {setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", trevisk_binary()};
}

}  // namespace

TEST(run_images, an_unreadable_file_is_refused_or_left_out) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    std::vector<std::string> reader = as_reader();
    if (reader.empty()) GTEST_SKIP() << "run as root, and no user nobody to drop to with setpriv";
    temp_tree tree;
    tree.write("d/open.txt", "open\n");
    tree.write("d/locked.db", "locked\n");
    for (fs::recursive_directory_iterator it(tree.root()), end; it != end; ++it) {
        ::chmod(it->path().c_str(), fs::is_directory(it->path()) ? 0777 : 0644);
    }
    ::chmod(tree.root().c_str(), 0777);
    ::chmod(tree.path("d/locked.db").c_str(), 0);
    std::vector<std::string> refused = reader;
    for (const char* arg : {"-m", "cd700", "--images", "imgs", "-r", "d"}) refused.push_back(arg);
    const program_result no = run_command(refused, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(no.status, 1);
    EXPECT_EQ(no.err.rfind("Unreadable file: d/locked.db\nError: 1 file of the plan", 0), 0u)
        << no.err;
    EXPECT_FALSE(fs::exists(tree.path("imgs/medium-1.iso")));
    std::vector<std::string> skipped = refused;
    skipped.push_back("--skip_unreadable");
    const program_result yes = run_command(skipped, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(yes.status, 3) << yes.err;
    EXPECT_EQ(yes.err, "Unreadable file: d/locked.db\n");
    const program_result check = run_trevisk({"--verify", "imgs/medium-1.iso"}, {}, tree.root());
    EXPECT_EQ(check.out, "Medium 1 of 1 (d 1/1): 1 files, 5 B: all match\n");
}

// A disk that fills while the second image is written: the run ends naming it and its medium,
// the first image and the report stay, and nothing is left of the second.
TEST(run_images, a_full_disk_leaves_the_earlier_images_and_no_partial_one) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    temp_tree tree;
    const std::string disk = tree.folder("disk");
    if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "a small tmpfs needs root and the right to mount";
    }
    // An earlier plan's two small images (about 470 KB each), then two media of 3 MiB, each
    // image about 2.4 MiB (data, the tree and 300 KiB of padding).
    tree.write("old/one.bin", random_bytes(100000, 7));
    tree.write("old/two.bin", random_bytes(100000, 8));
    ASSERT_EQ(run_trevisk({"-m", "500K", "--images", "disk/imgs", "-r", "old"}, {{"LANG", "C"}},
                          tree.root())
                  .status,
              0);
    const std::string old_second = tree.read("disk/imgs/medium-2.iso");
    tree.write("d/one.bin", random_bytes(2000000, 5));
    tree.write("d/two.bin", random_bytes(2000000, 6));
    const program_result run =
        run_trevisk({"-m", "3M", "--images", "disk/imgs", "-o", "disk/plan.json", "-r", "d"},
                    {{"LANG", "C"}}, tree.root());
    std::vector<std::string> names;
    for (fs::directory_iterator it(tree.path("disk/imgs")), end; it != end; ++it) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    const bool report = fs::exists(tree.path("disk/plan.json"));
    // The old second image is replaced only by a complete one: here it stays.
    const bool second_kept = tree.read("disk/imgs/medium-2.iso") == old_second;
    const program_result check =
        run_trevisk({"--verify", "disk/imgs/medium-1.iso"}, {}, tree.root());
    ::umount(disk.c_str());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Error: Cannot write image disk/imgs/medium-2.iso (medium 2): No space left on "
              "device\n");
    EXPECT_EQ(names, (std::vector<std::string>{"medium-1.iso", "medium-1.sha256", "medium-2.iso",
                                               "medium-2.sha256"}));
    EXPECT_TRUE(report);
    EXPECT_TRUE(second_kept);
    EXPECT_EQ(check.status, 0) << check.out;
}

// The report and the catalogue are never files of the image folder, where an image or its
// manifest would replace them or the removal of an earlier plan's images delete them: such a
// run ends before anything is written.
TEST(run_images, outputs_named_in_the_image_folder_are_refused_first) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    temp_tree tree;
    tree.write("d/one.bin", random_bytes(300000, 9));
    tree.write("d/two.bin", random_bytes(300000, 10));
    tree.write("imgs/medium-9.iso", "an earlier plan's image");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-o", "imgs/medium-1.iso"},
         "Error: --output 'imgs/medium-1.iso' names a file of the image folder 'imgs'\n"},
        {{"-o", "imgs/../imgs/medium-2.sha256"},
         "Error: --output 'imgs/../imgs/medium-2.sha256' names a file of the image folder "
         "'imgs'\n"},
        {{"--catalogue", "imgs/medium-9.iso"},
         "Error: --catalogue 'imgs/medium-9.iso' names a file of the image folder 'imgs'\n"},
    };
    for (const auto& [outputs, err] : cases) {
        SCOPED_TRACE(outputs[1]);
        std::vector<std::string> args{"-m", "800K", "--images", "imgs", "-r", "d"};
        args.insert(args.end(), outputs.begin(), outputs.end());
        const program_result run = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.status, 1);
        EXPECT_FALSE(fs::exists(tree.path("imgs/medium-1.iso")));
        EXPECT_EQ(tree.read("imgs/medium-9.iso"), "an earlier plan's image");
    }
}

// The library walks its trees by recursion: a tree as deep as a path can name (1,900 levels,
// under PATH_MAX) is written and checked under a stack of 256 KiB as under the usual 8 MiB.
TEST(run_images, a_tree_as_deep_as_a_path_can_name_is_written_and_checked_under_a_small_stack) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    temp_tree tree;
    int fd = ::open(tree.folder("top/u").c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 1900 && fd >= 0; ++level) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    ASSERT_GE(fd, 0);
    const int file = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "leaf\n", 5), 5);
    ::close(file);
    ::close(fd);
    const std::vector<std::string> small_stack{
        "/bin/sh", "-c", "ulimit -s 256 && exec \"$0\" \"$@\"", trevisk_binary()};
    std::vector<std::string> write = small_stack;
    for (const char* arg : {"-m", "200M", "-f", "top", "--images", "imgs", "-o", "plan.json"}) {
        write.push_back(arg);
    }
    const program_result written = run_command(write, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(written.err, "");
    EXPECT_EQ(written.status, 0);
    std::vector<std::string> check = small_stack;
    check.insert(check.end(), {"--verify", "imgs/medium-1.iso"});
    const program_result checked = run_command(check, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(checked.out, "Medium 1 of 1 (top 1/1): 1 files, 5 B: all match\n");
    EXPECT_EQ(checked.status, 0);
}
