// Global packing on published lists one at a time: one line per list with what a comparison of
// two builds needs (media, proofs, way of ending, steps, seconds, last free, a hash of the order).
// It uses global_pack's interface alone, so the same file builds against an older library too;
// global_list_pairs.py runs two such builds side by side. Prints figures; asserts nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "global/global_pack.hpp"

namespace {

struct listed {
    std::string set, name;
    std::uint64_t capacity = 0, optimum = 0;
    std::vector<std::uint64_t> sizes;
};

// Row `wanted` (from 0) of the folder's index.tsv and its list; false when there is none.
bool read_list(const std::string& folder, long wanted, listed& out) {
    std::ifstream index(folder + "/index.tsv");
    std::string line;
    std::getline(index, line);  // header
    for (long row = 0; std::getline(index, line); ++row) {
        if (row != wanted) continue;
        std::istringstream fields(line);
        std::string file, word;
        std::getline(fields, out.set, '\t');
        std::getline(fields, out.name, '\t');
        std::getline(fields, file, '\t');
        std::ifstream in(folder + "/" + file);
        in >> word >> out.capacity >> word >> out.optimum;
        for (std::uint64_t s = 0; in >> s;) out.sizes.push_back(s);
        return true;
    }
    return false;
}

// FNV-1a over the order: two runs with the same hash gave the same plan.
std::uint64_t order_hash(const std::vector<std::size_t>& order) {
    std::uint64_t h = 1469598103934665603ull;
    for (const std::size_t v : order) h = (h ^ v) * 1099511628211ull;
    return h;
}

}  // namespace

// Usage: global_list_bench FOLDER LIMIT ROW...   (rows of FOLDER/index.tsv, from 0)
// Prints per row: row, set, name, media, optimum, media proven, free proven, way of ending
// (0 proof, 1 effort rule, 2 limit, 3 searched out), steps, seconds, last free, order hash.
int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: global_list_bench FOLDER LIMIT ROW...\n");
        return 2;
    }
    const std::string folder = argv[1];
    const double limit = std::atof(argv[2]);
    for (int a = 3; a < argc; ++a) {
        const long row = std::atol(argv[a]);
        listed l;
        if (!read_list(folder, row, l)) {
            std::fprintf(stderr, "no row %ld in %s/index.tsv\n", row, folder.c_str());
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        const global_pack_result r = global_pack(l.sizes, {l.capacity, l.capacity}, limit, {});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld\t%s\t%s\t%llu\t%llu\t%d\t%d\t%d\t%llu\t%.4f\t%llu\t%016llx\n", row,
                    l.set.c_str(), l.name.c_str(), static_cast<unsigned long long>(r.media),
                    static_cast<unsigned long long>(l.optimum), r.media_optimal ? 1 : 0,
                    r.free_optimal ? 1 : 0, static_cast<int>(r.ended),
                    static_cast<unsigned long long>(r.steps), seconds,
                    static_cast<unsigned long long>(r.last_free),
                    static_cast<unsigned long long>(order_hash(r.order)));
        std::fflush(stdout);
    }
    return 0;
}
