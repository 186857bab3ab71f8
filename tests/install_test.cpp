// `cmake --install` into a DESTDIR: the tool runs from there, and the manual page, the completion
// and the documents are where Debian's tools look for them; the uninstall script removes them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

const std::string doc_dir = std::string("share/doc/") + TREVISK_EXPECTED_PACKAGE;

bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Installs into DESTDIR=root with prefix /usr, as the package does. The install names its
// component, so its manifest is install_manifest_trevisk.txt and the user's install_manifest.txt
// stays as their last install left it.
program_result install_into(const std::string& root) {
    return run_command({TREVISK_CMAKE_COMMAND, "--install", TREVISK_BUILD_DIR, "--prefix", "/usr",
                        "--component", "trevisk"},
                       {{"DESTDIR", root}});
}

program_result uninstall_from(const std::string& root, const std::string& manifest) {
    return run_command(
        {TREVISK_CMAKE_COMMAND, "-D", "MANIFEST=" + manifest, "-D", "DOC_DIR=" + doc_dir, "-P",
         std::string(TREVISK_SOURCE_DIR) + "/cmake/uninstall.cmake"},
        {{"DESTDIR", root}});
}

// What an install into root must hold: a tool that runs, the manual page, a completion that
// completes, and the documents, which name their package and keep no placeholder.
void expect_installed(temp_tree& tree, const std::string& root) {
    const program_result version = run_command({root + "/usr/bin/trevisk", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind(std::string("trevisk ") + TREVISK_EXPECTED_VERSION + "\n", 0), 0u);
    tree.file("d/a.bin", 600);
    const program_result plan =
        run_command({root + "/usr/bin/trevisk", "-m", "1K", tree.path("d")}, {});
    EXPECT_EQ(plan.status, 0) << plan.err;

    const std::string manual = root + "/usr/share/man/man1/trevisk.1.gz";
    const program_result page = run_command({"/bin/gzip", "-dc", manual});
    EXPECT_EQ(page.status, 0) << manual;
    EXPECT_NE(page.out.find("\n.TH TREVISK 1 "), std::string::npos);
    // groff warns of nothing in it (an unknown escape such as \(tab is a lintian warning).
    const program_result warnings =
        run_command({"/usr/bin/groff", "-man", "-ww", "-z", "-Tutf8",
                     std::string(TREVISK_SOURCE_DIR) + "/doc/trevisk.1"});
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.err, "");

    const std::string completion = root + "/usr/share/bash-completion/completions/trevisk";
    const program_result offered = run_command(
        {"/bin/bash", "--norc", "--noprofile", "-c",
         "source '" + completion +
             "'; complete -p trevisk; COMP_WORDS=(trevisk -m cd7); COMP_CWORD=2; _trevisk; "
             "echo \"${COMPREPLY[*]}\""});
    EXPECT_EQ(offered.out, "complete -F _trevisk trevisk\ncd700\n") << offered.err;

    const std::string docs = root + "/usr/" + doc_dir + "/";
    for (const char* document : {"README.md", "README.Debian", "copyright", "changelog.gz"}) {
        EXPECT_TRUE(exists(docs + document)) << document;
    }
    // The documents name the package they are in, and no placeholder is left.
    EXPECT_NE(read_file(docs + "README.Debian")
                  .find(std::string("This is the ") + TREVISK_EXPECTED_PACKAGE + " package"),
              std::string::npos);
    const std::string copyright = read_file(docs + "copyright");
    for (const char* placeholder : {"@PROJECT_", "@TREVISK_"}) {
        EXPECT_EQ(copyright.find(placeholder), std::string::npos) << copyright.substr(0, 400);
    }
    EXPECT_EQ(copyright.find("example.org"), std::string::npos);
}

}  // namespace

// One test installs and removes: two would write the one manifest at once under ctest -j.
TEST(install, puts_everything_in_its_place_and_uninstall_takes_it_away) {
    temp_tree tree;
    const std::string root = tree.path("dest");
    tree.file("dest/usr/bin/other_tool", 10);
    const program_result install = install_into(root);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    expect_installed(tree, root);
    const std::string manifest = std::string(TREVISK_BUILD_DIR) + "/install_manifest_trevisk.txt";

    const program_result removed = uninstall_from(root, manifest);
    ASSERT_EQ(removed.status, 0) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("-- Removing: " + root + "/usr/bin/trevisk\n"), std::string::npos)
        << removed.out;
    for (const std::string& path : std::vector<std::string>{
             "/usr/bin/trevisk", "/usr/share/man/man1/trevisk.1.gz",
             "/usr/share/bash-completion/completions/trevisk", "/usr/" + doc_dir + "/copyright"}) {
        EXPECT_FALSE(exists(root + path)) << path;
    }
    // The package's document folder goes; shared folders and other files stay.
    EXPECT_NE(run_command({"/bin/test", "-d", root + "/usr/" + doc_dir}).status, 0);
    EXPECT_EQ(run_command({"/bin/test", "-d", root + "/usr/share/man/man1"}).status, 0);
    EXPECT_TRUE(exists(root + "/usr/bin/other_tool"));

    // A second uninstall finds everything gone and says so; a missing manifest is an error.
    const program_result again = uninstall_from(root, manifest);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("-- Already gone: " + root + "/usr/bin/trevisk\n"), std::string::npos)
        << again.out;
    const program_result no_manifest = uninstall_from(root, tree.path("no_manifest.txt"));
    EXPECT_NE(no_manifest.status, 0);
    EXPECT_NE(no_manifest.err.find("Nothing to uninstall: "), std::string::npos) << no_manifest.err;
}
