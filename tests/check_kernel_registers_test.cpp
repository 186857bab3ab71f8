// scripts/check_kernel_registers.sh on made-up build folders: it passes only when every
// architecture's report for fit_kernel stays within 32 registers.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/temp_tree.hpp"

namespace {

// Each row of the test describes one build folder: its CMake cache text, its resource report if it
// has one, and the exit status the script must give. The folder is made afresh under a temporary
// tree, the script is run on it through the shell, and only that exit status is checked, since
// what it prints is discarded. The cache text decides whether a report is expected, so a missing
// report fails one build and passes another.
const char* const CUDA_CACHE =
    "CMAKE_CUDA_COMPILER:FILEPATH=/usr/local/cuda/bin/nvcc\nTREVISK_CUDA:BOOL=ON\n";

// The kernel's name stands in the first two lines of the block but not in the "Used" line, so a
// register count belongs to the entry line before it. Blocks can be joined into one report for
// several architectures.
std::string entry_report(const std::string& kernel, const std::string& arch, int registers) {
    return "ptxas info    : Compiling entry function '" + kernel + "' for '" + arch +
           "'\nptxas info    : Function properties for " + kernel +
           "\n    80 bytes stack frame, 0 bytes spill stores, 0 bytes spill loads\n"
           "ptxas info    : Used " +
           std::to_string(registers) + " registers, used 1 barriers, 80 bytes cumulative stack\n";
}

// The stream is a temporary, closed at the end of the statement, so the text is on file before the
// script runs. The folder must already exist.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

int run_check(const std::string& build_dir) {
    const std::string command = std::string(TREVISK_SOURCE_DIR) +
                                "/scripts/check_kernel_registers.sh " + build_dir +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not the exit code itself. A script ended by a signal gives
    // -1, which no row expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(check_kernel_registers, fails_when_any_architecture_needs_more_than_32_registers) {
    // The mangled form of the name: 10 is the length of "fit_kernel", and the letters after it are
    // the parameter types.
    const std::string kernel = "_Z10fit_kernelyyyPyyy";
    struct row {
        const char* what;
        const char* cache;
        std::string report;  // empty: no report file
        int status;
    };
    // The counts sit on both sides of the limit: 32 passes and 33 fails, even with another
    // architecture at 30. With CUDA off, or its compiler not found, no report is needed.
    const row rows[] = {
        {"within the limit", CUDA_CACHE,
         entry_report(kernel, "sm_75", 30) + entry_report(kernel, "sm_120", 32), 0},
        {"one architecture over", CUDA_CACHE,
         entry_report(kernel, "sm_75", 30) + entry_report(kernel, "sm_120", 33), 1},
        {"another kernel over does not count", CUDA_CACHE,
         entry_report("_Z5otherv", "sm_75", 64) + entry_report(kernel, "sm_75", 30), 0},
        {"no report for fit_kernel", CUDA_CACHE, entry_report("_Z5otherv", "sm_75", 8), 1},
        {"CUDA build without a report", CUDA_CACHE, "", 1},
        {"build without CUDA", "TREVISK_CUDA:BOOL=OFF\n", "", 0},
        {"CUDA asked for but not found",
         "CMAKE_CUDA_COMPILER:FILEPATH=CMAKE_CUDA_COMPILER-NOTFOUND\nTREVISK_CUDA:BOOL=ON\n", "",
         0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        temp_tree build;
        write(build.path("CMakeCache.txt"), r.cache);
        // An empty text must leave the file absent, not create an empty one, because the row is
        // about a build that has no report at all.
        if (!r.report.empty()) {
            build.folder("src/CMakeFiles/trevisk_core.dir/fit");
            write(build.path(
                      "src/CMakeFiles/trevisk_core.dir/fit/cuda_device.cu.o.resource-usage.txt"),
                  r.report);
        }
        EXPECT_EQ(run_check(build.root()), r.status);
    }
}
