// --version: the version CMake's project() names and the parts the build was configured with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

TEST(version_text, names_the_version_and_the_build) {
    temp_tree tree;
    tree.file("photos/a.jpg", 10);
    const std::string first_lines = std::string("trevisk ") + TREVISK_EXPECTED_VERSION +
                                    "\nbuilt with: " + TREVISK_EXPECTED_BUILT_WITH + "\n";
    const std::vector<std::vector<std::string>> runs = {
        {"--version"},
        {"--version", "-m", "cd700", "photos"},  // a full run's options change nothing
        {"-m", "?", "--version"},                // nor does a size query
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.size());
        const program_result result = run_trevisk(args, {{"LANG", "C.UTF-8"}}, tree.root());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.substr(0, first_lines.size()), first_lines);
        EXPECT_NE(result.out.find("GPL-3.0-or-later"), std::string::npos);
        // A CUDA build says that it also holds NVIDIA's runtime, which is not free software.
        EXPECT_EQ(result.out.find("NVIDIA's CUDA runtime, which is not free software.\n") !=
                      std::string::npos,
                  std::string(TREVISK_EXPECTED_BUILT_WITH).rfind("CUDA on", 0) == 0);
    }
    const program_result help = run_trevisk({"--version", "--help"}, {{"LANG", "C.UTF-8"}});
    EXPECT_EQ(help.status, 1);
    EXPECT_EQ(help.out.rfind("trevisk - ", 0), 0u);
    const program_result bad = run_trevisk({"--version", "--bogus"}, {{"LANG", "C.UTF-8"}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Error: unrecognised option '--bogus'\n");
}
