// Times, in process, the catalogue's writing (to a sink that only counts) and its reading back
// with a lookup's patterns, over the units of one scanned folder. Prints figures; asserts nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lookup/catalogue_reader.hpp"
#include "lookup/file_pattern.hpp"
#include "report/catalogue_writer.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "text/text.hpp"

namespace {

// Each timed piece of work runs this many times and the fastest run is reported.
constexpr int rounds = 5;

// Calls work once per round and keeps the smallest steady-clock time, so a round slowed by other
// load on the machine does not raise the figure. Because work runs five times, a callable that
// adds something up must start afresh on each call.
template <typename Work>
double best_seconds(Work&& work) {
    // Larger than any real elapsed time, so the first round replaces it.
    double best = 1e30;
    for (int k = 0; k < rounds; ++k) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: catalogue_bench FOLDER PATTERN\n");
        return 2;
    }
    try {
        std::vector<SourceItem> units;
        unit_files files;
        add_recursive_folder(units, folder_path(decode_utf8(argv[1])), walk_options{}, &files);
        // Taken after the scan has filled units, because it needs the final count.
        files.listed_start = units.size();
        catalogue_header header;
        header.set.name = "bench";
        header.media = 20;
        const std::vector<disc_number> medium_of(units.size(), 7);
        std::string text;
        // This pass is not timed. It collects the catalogue in memory, so that the reading rounds
        // below parse the same text each time without any disk access.
        put_catalogue(
            [&text](const std::string& piece) {
                text += piece;
                return true;
            },
            header, units, files, medium_of);
        std::uint64_t bytes = 0;
        const double write =
            best_seconds([&] { bytes = catalogue_bytes(header, units, files, medium_of); });
        std::printf("write: %zu files, %llu bytes in %.3f s (%.0f ns a file)\n", units.size(),
                    static_cast<unsigned long long>(bytes), write,
                    write * 1e9 / static_cast<double>(units.size()));
        const file_pattern pattern = make_file_pattern(argv[2]);
        std::size_t found = 0;
        const double read = best_seconds([&] {
            catalogue_set set;
            // Cleared in every round, and set is new as well; otherwise five rounds would report
            // five times the matches.
            found = 0;
            read_catalogue(text, set, [&](const catalogue_entry& entry) {
                if (matches(pattern, entry.path)) ++found;
            });
        });
        std::printf("read and match '%s': %zu found in %.3f s (%.0f ns a file)\n", argv[2], found,
                    read, read * 1e9 / static_cast<double>(units.size()));
    } catch (const run_exit& exit) {
        std::fputs(encode_utf8(exit.text).c_str(), stderr);
        return exit.status;
    }
    return 0;
}
