// Files the user may not read, run as a user without the permission: the plan ends before
// anything is written, naming them, or with --skip_unreadable goes on without them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "run_unreadable.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace fs = boost::filesystem;

namespace {

constexpr const char* setpriv = "/usr/bin/setpriv";

// The command that runs trevisk as a user who may not read a file of mode 000: the test's own
// user when it is not root (root may read any file), else nobody by setpriv. Empty when there
// is no such user.
std::vector<std::string> as_reader() {
    if (::geteuid() != 0) return {trevisk_binary()};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::access(setpriv, X_OK) != 0) return {};
    return {setpriv, "--reuid=" + std::to_string(nobody->pw_uid),
            "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", trevisk_binary()};
}

program_result run_as_reader(const std::vector<std::string>& prefix,
                             const std::vector<std::string>& args, const temp_tree& tree) {
    std::vector<std::string> command = prefix;
    command.insert(command.end(), args.begin(), args.end());
    return run_command(command, {{"LANG", "C"}}, tree.root());
}

// A tree everyone may walk and read, but for the files named unreadable.
void open_to_all(const temp_tree& tree, const std::vector<std::string>& unreadable) {
    for (fs::recursive_directory_iterator it(tree.root()), end; it != end; ++it) {
        ::chmod(it->path().c_str(), fs::is_directory(it->path()) ? 0777 : 0644);
    }
    ::chmod(tree.root().c_str(), 0777);
    for (const std::string& file : unreadable) ::chmod(tree.path(file).c_str(), 0);
}

}  // namespace

TEST(run_unreadable, a_plan_with_unreadable_files_ends_before_anything_is_written) {
    const std::vector<std::string> reader = as_reader();
    if (reader.empty()) GTEST_SKIP() << "run as root, and no user nobody to drop to with setpriv";
    temp_tree tree;
    tree.file("d/a.bin", 100000);
    tree.file("d/x.bin", 100000);
    tree.file("d/sub/b.bin", 100000);
    tree.file("d/sub/c.bin", 100000);
    for (int k = 0; k < 25; ++k) tree.file("many/f" + std::to_string(100 + k), 10);
    std::vector<std::string> closed{"d/x.bin", "d/sub/b.bin"};
    for (int k = 0; k < 25; ++k) closed.push_back("many/f" + std::to_string(100 + k));
    open_to_all(tree, closed);

    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"-s"}, std::vector<std::string>{"-p", "L"}}) {
        SCOPED_TRACE(mode[0]);
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-o", "plan.json", "-m", "10M", "d"});
        const program_result run = run_as_reader(reader, args, tree);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(
            run.err,
            "Unreadable file: d/x.bin\nUnreadable file: d/sub/b.bin\nError: 2 files of the plan "
            "may not be read, and an image tool would leave them off the disc "
            "(--skip_unreadable plans without them)\n");
        EXPECT_FALSE(fs::exists(tree.path("plan.json")));
        EXPECT_FALSE(fs::exists(tree.path("L")));
    }
    // A screenful of names, then the count of the others.
    const program_result many = run_as_reader(reader, {"-s", "-m", "10M", "many"}, tree);
    EXPECT_EQ(many.status, 1);
    std::string expected;
    for (std::size_t k = 0; k < shown_unreadable_files; ++k) {
        expected += "Unreadable file: many/f" + std::to_string(100 + k) + "\n";
    }
    // The walk lists names as the file system gives them: only the counts are checked there.
    EXPECT_EQ(std::count(many.err.begin(), many.err.end(), '\n'), shown_unreadable_files + 2);
    EXPECT_NE(many.err.find("\nAnd 5 more unreadable files\nError: 25 files of the plan"),
              std::string::npos)
        << many.err;
}

// --skip_unreadable: a line for each, status 3; a unit that is such a file is left out, a folder
// unit holding one is listed file by file without it.
TEST(run_unreadable, skip_unreadable_plans_without_them) {
    const std::vector<std::string> reader = as_reader();
    if (reader.empty()) GTEST_SKIP() << "run as root, and no user nobody to drop to with setpriv";
    temp_tree tree;
    tree.file("d/a.bin", 100000);
    tree.file("d/x.bin", 100000);
    tree.file("d/sub/b.bin", 100000);
    tree.file("d/sub/c.bin", 100000);
    open_to_all(tree, {"d/x.bin", "d/sub/b.bin"});
    const program_result run = run_as_reader(
        reader,
        {"--skip_unreadable", "-p", "L", "--sort", "name", "--keep_order", "-m", "10M", "-f", "d"},
        tree);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.err, "Unreadable file: d/sub/b.bin\nUnreadable file: d/x.bin\n");
    EXPECT_EQ(tree.read("L/medium-1.list"), "d/a.bin=" + tree.path("d/a.bin") +
                                                "\nd/sub/c.bin=" + tree.path("d/sub/c.bin") + "\n");
    EXPECT_EQ(run.out.find("x.bin"), std::string::npos) << run.out;
}
