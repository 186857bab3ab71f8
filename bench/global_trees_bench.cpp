// Global packing on the generated trees of the comparison with other tools: media, the last
// medium's free space against its bound, how and when the search ended, and whether a short
// limit gives the same plan as a long one. Prints figures; asserts nothing about time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "global/global_pack.hpp"
#include "global/packing.hpp"
#include "global/start_heuristics.hpp"

namespace {

// Decimal units, not powers of two: 8 * mb is 8,000,000 bytes. Fractions multiply before they
// divide, since 3 / 10 alone would be 0 in integers.
constexpr std::uint64_t kb = 1000, mb = 1000000, gb = 1000000000;
constexpr std::uint64_t cd700 = 737148928, dvd5 = 4702989189, bd25 = 25025314816;

struct tree {
    std::string name;
    // Bytes free on the first medium and on each later one; they differ only for the part-used BD.
    std::uint64_t first, media;
    std::vector<std::uint64_t> sizes;
};

// Both ends are included and lo must not exceed hi. The engine's output is reduced by hand because
// the standard fixes the engine's sequence but not that of its distributions, so the sizes are the
// same with every standard library.
std::uint64_t draw(std::mt19937_64& rng, std::uint64_t lo, std::uint64_t hi) {
    return lo + rng() % (hi - lo + 1);
}

tree uniform(const char* name, std::uint64_t media, std::size_t n, std::uint64_t lo,
             std::uint64_t hi, std::mt19937_64& rng) {
    tree t{name, media, media, {}};
    for (std::size_t i = 0; i < n; ++i) t.sizes.push_back(draw(rng, lo, hi));
    return t;
}

std::vector<tree> comparison_trees() {
    // One generator with a fixed seed runs through all the trees, so --dump writes the sizes that
    // the benchmark plans. Adding, moving or resizing a tree changes the random sizes of those
    // after it.
    std::mt19937_64 rng(20261223);
    std::vector<tree> out;
    out.push_back(uniform("200 photos 1-8 MB, CD", cd700, 200, mb, 8 * mb, rng));
    out.push_back(uniform("60 videos 0.3-4.4 GB, DVD", dvd5, 60, 3 * gb / 10, 44 * gb / 10, rng));
    tree triplets{"42 items three to a CD", cd700, cd700, {}};
    for (int i = 0; i < 14; ++i) {
        // a is 30% to 45% of a CD, and b starts at 27.5% and leaves at least that for the third
        // item. At the largest a, 331,717,018, both ends of b's range meet at 202,715,955, so a
        // wider range for a would turn it round.
        const std::uint64_t a = draw(rng, cd700 / 4 + cd700 / 20, cd700 / 2 - cd700 / 20);
        const std::uint64_t b =
            draw(rng, cd700 / 4 + cd700 / 40, cd700 - a - cd700 / 4 - cd700 / 40);
        // Each triplet sums to exactly one CD, so the 42 items can fill 14 CDs with nothing free.
        triplets.sizes.insert(triplets.sizes.end(), {a, b, cd700 - a - b});
    }
    out.push_back(triplets);
    out.push_back(uniform("500 files 10 KB-20 MB, 100 MB", 100 * mb, 500, 10 * kb, 20 * mb, rng));
    out.push_back(uniform("90 albums kept whole 40-160 MB, CD", cd700, 90, 40 * mb, 160 * mb, rng));
    out.push_back(uniform("20,000 files 1 KB-400 MB, DVD", dvd5, 20000, kb, 400 * mb, rng));
    // With n = 0 this sets only the name and capacities and draws nothing.
    tree bd = uniform("300 photos and clips, part-used BD", bd25, 0, 0, 0, rng);
    bd.first = bd25 - 9 * gb;
    for (int i = 0; i < 300; ++i) {
        bd.sizes.push_back(i % 3 == 0 ? draw(rng, 200 * mb, 4 * gb) : draw(rng, 2 * mb, 30 * mb));
    }
    out.push_back(bd);
    tree thirds{"120 above a third, 180 above a quarter, DVD", dvd5, dvd5, {}};
    // The + 1 puts three thirds, or four quarters, just over the medium: either makes at least
    // 4,702,989,192 bytes against 4,702,989,189. No four items fit together, so 300 items need at
    // least 100 DVDs. Two thirds and a quarter take at most 4,314,073,423 and do fit.
    for (int i = 0; i < 300; ++i) thirds.sizes.push_back(dvd5 / (i < 120 ? 3 : 4) + 1 + rng() % mb);
    out.push_back(thirds);
    out.push_back(uniform("400 album folders 50-700 MB, DVD", dvd5, 400, 50 * mb, 700 * mb, rng));
    // As the thirds and quarters above, but up to 300 MB above: two thirds and a quarter no
    // longer always share a medium, and the last medium's bound takes a search to reach.
    tree wide{"the same up to 300 MB above, DVD", dvd5, dvd5, {}};
    for (int i = 0; i < 300; ++i) {
        wide.sizes.push_back(dvd5 / (i < 120 ? 3 : 4) + 1 + rng() % (300 * mb));
    }
    out.push_back(wide);
    return out;
}

// The baseline for the search: one first-fit-decreasing pass, normalized and then ordered. Returns
// the last medium's free space and sets media to the count.
std::uint64_t ffd_last_free(const tree& t, std::uint64_t& media) {
    const media_capacity capacity{t.first, t.media};
    std::vector<std::size_t> units, zeros;
    // Both lists hold indices into t.sizes. Empty files stay out of the packing and join at the
    // ordering step.
    for (std::size_t i = 0; i < t.sizes.size(); ++i) (t.sizes[i] ? units : zeros).push_back(i);
    packing p = first_fit_decreasing(units, t.sizes, capacity);
    normalize_packing(p, t.sizes, capacity);
    const fill_order f = order_of_packing(p, zeros, t.sizes, capacity);
    media = f.media;
    return f.last_free;
}

}  // namespace

// Usage: global_trees_bench [long limit in seconds, default 10] [short limit, default 1]
//        global_trees_bench --dump FOLDER   (each tree as "size name" lines, for other tools)
int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--dump") {
        int number = 0;
        for (const tree& t : comparison_trees()) {
            const std::string path =
                std::string(argv[2]) + "/tree" + std::to_string(++number) + ".txt";
            std::FILE* out = std::fopen(path.c_str(), "w");
            // fopen creates no folders, so FOLDER must exist; files already written stay.
            if (out == nullptr) return 1;
            for (std::size_t i = 0; i < t.sizes.size(); ++i) {
                std::fprintf(out, "%llu u%zu\n", (unsigned long long)t.sizes[i], i);
            }
            std::fclose(out);
            // The capacities are not in the dumped file, so they are printed here for whoever runs
            // the other tool.
            std::printf("%s: %s, first medium %llu, media %llu\n", path.c_str(), t.name.c_str(),
                        (unsigned long long)t.first, (unsigned long long)t.media);
        }
        return 0;
    }
    const double long_limit = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double short_limit = argc > 2 ? std::atof(argv[2]) : 1.0;
    std::printf("comparison trees, limits %.1f s and %.1f s\n", long_limit, short_limit);
    // The column widths repeat those of the row format below; change both together.
    std::printf("%-44s %5s %5s %5s %14s %14s %14s %-12s %-24s %7s %6s\n", "tree", "bound", "ffd",
                "media", "ffd last free", "last free", "free bound", "ended", "found by", "seconds",
                "same");
    for (const tree& t : comparison_trees()) {
        std::uint64_t ffd_media = 0;
        const std::uint64_t ffd_free = ffd_last_free(t, ffd_media);
        const auto t0 = std::chrono::steady_clock::now();
        const global_pack_result r = global_pack(t.sizes, {t.first, t.media}, long_limit, {});
        // The clock is read before the short run, so the seconds cover the long one alone.
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const global_pack_result quick = global_pack(t.sizes, {t.first, t.media}, short_limit, {});
        // "same" compares the order alone, and a "no" leaves the exit status at 0.
        std::printf("%-44s %5llu %5llu %5llu %14llu %14llu %14llu %-12s %-24s %7.2f %6s\n",
                    t.name.c_str(), (unsigned long long)r.lower_bound,
                    (unsigned long long)ffd_media, (unsigned long long)r.media,
                    (unsigned long long)ffd_free, (unsigned long long)r.last_free,
                    (unsigned long long)r.last_free_bound, search_end_name(r.ended),
                    heuristic_name(r.found_by), s, quick.order == r.order ? "yes" : "no");
    }
    return 0;
}
