// --verify as a user meets it: a good image and a good copy match (status 0); a changed byte, a
// missing file and a file the plan lacks are each named (status 1); a check that cannot read the
// manifest or the disc ends with one "Error: " line (status 2).
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

bool build_has_images() {
    return std::string(TREVISK_EXPECTED_BUILT_WITH).find("libisofs on") != std::string::npos;
}

std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
    return bytes;
}

// One medium's image of d (three files) in imgs, its manifest beside it.
void make_image(const temp_tree& tree) {
    tree.write("d/a.bin", random_bytes(50000, 11));
    tree.write("d/b.txt", "bee\n");
    tree.write("d/sub/c.bin", random_bytes(9000, 12));
    const program_result run =
        run_trevisk({"-m", "cd700", "--images", "imgs", "-r", "d"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(run.status, 0) << run.err;
}

// Flips one byte inside the first copy of bytes in the file at path.
void change_byte_of(const std::string& path, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    const std::size_t at = content.find(bytes);
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at + bytes.size() / 2));
    file.put(static_cast<char>(content[at + bytes.size() / 2] ^ 1));
}

}  // namespace

TEST(run_verify, a_good_image_or_copy_matches_and_each_difference_is_named) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    temp_tree tree;
    make_image(tree);
    const std::string summary = "Medium 1 of 1 (d 1/1): 3 files, 57.6 KiB: ";
    // The image, its manifest found beside it or named.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--verify", "imgs/medium-1.iso"},
          std::vector<std::string>{"--verify", "imgs/medium-1.iso", "imgs/medium-1.sha256"}}) {
        const program_result good = run_trevisk(args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(good.status, 0);
        EXPECT_EQ(good.out, summary + "all match\n");
        EXPECT_EQ(good.err, "");
    }
    // A copy of the disc's tree as a mounted disc shows it. Differences come in the manifest's
    // order (the medium's placement order), then what the plan lacks.
    fs::create_directories(tree.path("disc"));
    ASSERT_EQ(run_command({"/bin/cp", "-a", tree.path("d"), tree.path("disc/d")}).status, 0);
    const std::vector<std::string> disc{"--verify", "disc", "imgs/medium-1.sha256"};
    EXPECT_EQ(run_trevisk(disc, {{"LANG", "C"}}, tree.root()).out, summary + "all match\n");
    change_byte_of(tree.path("disc/d/a.bin"), random_bytes(50000, 11));
    fs::remove(tree.path("disc/d/sub/c.bin"));
    tree.write("disc/d/b.txt", "bees\n");
    tree.write("disc/d/new.txt", "new\n");
    const program_result bad = run_trevisk(disc, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "Missing: d/sub/c.bin\n"
              "Checksum differs: d/a.bin\n"
              "Size differs: d/b.txt: 5 bytes, the plan has 4\n"
              "Not in the plan: d/new.txt\n" +
                  summary + "4 differences\n");
    // A changed byte in the image itself.
    fs::copy_file(tree.path("imgs/medium-1.iso"), tree.path("bad.iso"));
    change_byte_of(tree.path("bad.iso"), random_bytes(9000, 12));
    const program_result image =
        run_trevisk({"--verify", "bad.iso", "imgs/medium-1.sha256"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(image.status, 1);
    EXPECT_EQ(image.out, "Checksum differs: d/sub/c.bin\n" + summary + "1 difference\n");
}

TEST(run_verify, a_manifest_or_disc_that_cannot_be_read_ends_with_status_2) {
    if (!build_has_images()) GTEST_SKIP() << "this build has no libisofs";
    temp_tree tree;
    make_image(tree);
    tree.write("bad.sha256", "#size 4\nnot a checksum line\n");
    tree.write("not-an-image.iso", std::string(100000, 'x'));
    struct error_case {
        std::vector<std::string> args;
        std::string err;  // empty: the library's reason, after "Error: Cannot read PATH: "
        int status = 2;
    };
    const std::vector<error_case> cases = {
        {{"--verify", "d"},
         "Error: --verify needs the medium's manifest (medium-NN.sha256) as its argument\n"},
        {{"--verify", "d", "a.sha256", "b.sha256"},
         "Error: --verify takes one argument, the medium's manifest (medium-NN.sha256)\n"},
        {{"--verify", "d", "missing.sha256"},
         "Error: Cannot read the manifest missing.sha256: No such file or directory\n"},
        {{"--verify", "d", "bad.sha256"},
         "Error: The manifest bad.sha256 is not one of trevisk's: line 2 is no checksum, size or "
         "comment line\n"},
        {{"--verify", "gone", "imgs/medium-1.sha256"},
         "Error: Cannot read gone: No such file or directory\n"},
        {{"--verify", "not-an-image.iso", "imgs/medium-1.sha256"}, ""},
        {{"--verify", ""},
         "Error: --verify needs a disc, a folder or an image, not an empty value\n",
         1},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const program_result result = run_trevisk(c.args, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(result.status, c.status);
        if (c.err.empty()) {
            EXPECT_EQ(result.err.rfind("Error: Cannot read not-an-image.iso: ", 0), 0u)
                << result.err;
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        EXPECT_EQ(result.out, "");
    }
}
