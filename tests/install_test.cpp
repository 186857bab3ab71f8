// `cmake --install` into a DESTDIR: the tool runs from there, and the manual page, the completion
// and the documents are where Debian's tools look for them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

bool is_file(const std::string& path) {
    return std::ifstream(path).good();
}

}  // namespace

TEST(install, puts_tool_manual_completion_and_documents_in_their_places) {
    temp_tree tree;
    const std::string root = tree.path("dest");
    const program_result install =
        run_command({TREVISK_CMAKE_COMMAND, "--install", TREVISK_BUILD_DIR, "--prefix", "/usr"},
                    {{"DESTDIR", root}});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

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

    const std::string completion = root + "/usr/share/bash-completion/completions/trevisk";
    const program_result offered = run_command(
        {"/bin/bash", "--norc", "--noprofile", "-c",
         "source '" + completion +
             "'; complete -p trevisk; COMP_WORDS=(trevisk -m cd7); COMP_CWORD=2; _trevisk; "
             "echo \"${COMPREPLY[*]}\""});
    EXPECT_EQ(offered.out, "complete -F _trevisk trevisk\ncd700\n") << offered.err;

    for (const char* document : {"README.md", "copyright", "changelog.gz"}) {
        EXPECT_TRUE(is_file(root + "/usr/share/doc/trevisk/" + document)) << document;
    }
}
