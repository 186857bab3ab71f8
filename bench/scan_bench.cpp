// Times the recursive scan of one folder in process, without the rest of a run.
#include <chrono>
#include <cstdio>
#include <vector>

#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "text/text.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: scan_bench FOLDER\n");
        return 2;
    }
    // The catch turns a run_exit from the conversion or the scan into its own message and status,
    // so a failed scan prints no timing.
    try {
        std::vector<SourceItem> units;
        const auto start = std::chrono::steady_clock::now();
        // The timed span includes decoding the argument and folder_path, but ends before any
        // printing.
        add_recursive_folder(units, folder_path(decode_utf8(argv[1])));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        std::printf("%zu units in %.6f s\n", units.size(), elapsed.count());
    } catch (const run_exit& exit) {
        std::fputs(encode_utf8(exit.text).c_str(), stderr);
        return exit.status;
    }
    return 0;
}
