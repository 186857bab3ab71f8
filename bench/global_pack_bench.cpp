// Global packing on published bin-packing instances with proven optima, and on generated trees,
// against first-fit decreasing. Prints figures; asserts nothing about time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "global/global_pack.hpp"
#include "global/lower_bounds.hpp"
#include "global/packing.hpp"
#include "global/start_heuristics.hpp"

namespace {

// One published problem: item sizes, the size of every medium, and the smallest number of media
// known to hold them, against which the results are judged.
struct instance {
    std::string set, name;
    std::uint64_t capacity = 0, optimum = 0;
    std::vector<std::uint64_t> sizes;
};

// What one instance gave: media and lower come from global_pack, ffd from first-fit decreasing on
// the same sizes. seconds covers the global search alone.
struct outcome {
    std::uint64_t media = 0, ffd = 0, lower = 0;
    bool proven = false;
    double seconds = 0;
    search_end ended = search_end::proven;
};

// Finds the data relative to the source path the compiler was given:
// /src/repo/bench/global_pack_bench.cpp leads to /src/repo/../shared/bench/bpp. If that path has
// no "/bench/" in it, the result starts from the working directory instead.
std::string default_bpp_folder() {
    std::string here = __FILE__;  // <repo>/bench/global_pack_bench.cpp
    const std::size_t cut = here.rfind("/bench/");
    return (cut == std::string::npos ? std::string(".") : here.substr(0, cut)) +
           "/../shared/bench/bpp";
}

// Each index row names a set, an instance and a file, separated by tabs. The file holds a label
// and the capacity, a label and the optimum, then the sizes. A missing index gives an empty
// vector, which run_published reports as nothing to run.
std::vector<instance> read_instances(const std::string& folder) {
    std::vector<instance> out;
    std::ifstream index(folder + "/index.tsv");
    std::string line;
    std::getline(index, line);  // header
    while (std::getline(index, line)) {
        std::istringstream row(line);
        instance inst;
        std::string file;
        std::getline(row, inst.set, '\t');
        std::getline(row, inst.name, '\t');
        std::getline(row, file, '\t');
        std::ifstream in(folder + "/" + file);
        std::string word;
        in >> word >> inst.capacity >> word >> inst.optimum;
        // Stops at the end of the file or at the first word that is not a number.
        std::uint64_t s;
        while (in >> s) inst.sizes.push_back(s);
        out.push_back(std::move(inst));
    }
    return out;
}

// Packs by first-fit decreasing for comparison and returns the number of media. last_free may be
// null when the caller does not need the free space of the last medium.
std::uint64_t ffd_media(const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                        std::uint64_t* last_free) {
    std::vector<std::size_t> units, zeros;
    // Collects positions, not sizes. Units of size zero are kept out of the packing and handed to
    // order_of_packing separately.
    for (std::size_t i = 0; i < sizes.size(); ++i) (sizes[i] ? units : zeros).push_back(i);
    packing p = first_fit_decreasing(units, sizes, capacity);
    normalize_packing(p, sizes, capacity);
    const fill_order f = order_of_packing(p, zeros, sizes, capacity);
    if (last_free) *last_free = f.last_free;
    return f.media;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy because sorting reorders it. An even count averages the middle two, so 1, 2,
// 4, 10 gives 3; an empty list gives 0, which keeps the table printable for a way of ending that
// never occurred.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Per set: how the searches ended, the median and largest time to the end by each way, and the
// share that ended before the limit.
void print_end_times(const std::vector<instance>& all, const std::vector<outcome>& results,
                     double limit) {
    // The heading and every row walk this array, which keeps the columns in step.
    const search_end ends[] = {search_end::proven, search_end::effort_rule,
                               search_end::searched_out, search_end::time_limit};
    // Seconds by set name, then by way of ending. The map sorts by name, so the "all" row appears
    // at its alphabetical place and not necessarily last.
    std::map<std::string, std::map<int, std::vector<double>>> times;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Each result is filed twice, under its own set and under "all".
        for (const std::string& set : {all[i].set, std::string("all")}) {
            times[set][static_cast<int>(results[i].ended)].push_back(results[i].seconds);
        }
    }
    std::printf("\nend of the search per set: count, median s / largest s, by way of ending\n");
    std::printf("%-12s", "set");
    for (const search_end e : ends) std::printf(" %24s", search_end_name(e));
    std::printf(" %14s %10s\n", "before limit", "median s");
    for (auto& [set, by_end] : times) {
        std::size_t count = 0, before = 0;
        std::vector<double> every;
        std::printf("%-12s", set.c_str());
        for (const search_end e : ends) {
            // Indexing creates an empty list for an ending the set never had, which then prints as
            // zeros; this is why by_end cannot be const.
            const std::vector<double>& v = by_end[static_cast<int>(e)];
            count += v.size();
            // Every ending except the time limit counts as finishing before it.
            if (e != search_end::time_limit) before += v.size();
            every.insert(every.end(), v.begin(), v.end());
            const double largest = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
            std::printf(" %6zu %8.3f / %7.3f", v.size(), median(v), largest);
        }
        // count cannot be zero here, since a set enters the map only together with a result.
        std::printf(" %13.1f%% %10.3f\n", 100.0 * double(before) / double(count), median(every));
    }
    std::printf("(limit %.1f s)\n", limit);
}

// Solves the instances on a pool of threads, waits for all of them, then adds up the results on
// the calling thread. Each search gets the same time limit but shares the machine with the others,
// so the seconds depend on the number of threads.
void run_published(const std::string& folder, unsigned threads, double limit) {
    const std::vector<instance> all = read_instances(folder);
    if (all.empty()) {
        std::printf("no instances in %s: published sets skipped\n", folder.c_str());
        return;
    }
    std::vector<outcome> results(all.size());
    // next++ hands each index to exactly one thread. As results already has its full size and each
    // thread writes only the elements it claimed, no lock is needed. Claiming one at a time also
    // keeps threads busy when some instances take far longer than others.
    std::atomic<std::size_t> next{0};
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&]() {
            for (std::size_t i; (i = next++) < all.size();) {
                const instance& inst = all[i];
                const auto t0 = std::chrono::steady_clock::now();
                const global_pack_result r =
                    global_pack(inst.sizes, {inst.capacity, inst.capacity}, limit, {});
                results[i].seconds = seconds_since(t0);
                results[i].media = r.media;
                results[i].lower = r.lower_bound;
                results[i].proven = r.media_optimal;
                results[i].ended = r.ended;
                // Runs after the seconds are stored, so first-fit decreasing does not add to the
                // time of the global search.
                results[i].ffd = ffd_media(inst.sizes, {inst.capacity, inst.capacity}, nullptr);
            }
        });
    }
    // The tallies below read results without locking, so every worker must have finished first.
    for (auto& t : pool) t.join();
    const double wall = seconds_since(start);

    // Sums for one set or for all instances. excess and slowest are maxima, while the other fields
    // add up.
    struct tally {
        std::size_t count = 0, optimal = 0, proven = 0, ffd_optimal = 0, worse_than_ffd = 0;
        std::uint64_t excess = 0;
        double seconds = 0, slowest = 0;
    };
    std::map<std::string, tally> sets;
    tally sum;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const outcome& o = results[i];
        // Each outcome is counted into its own set and into the grand total by the same
        // statements, so the two cannot drift apart.
        for (tally* t : {&sets[all[i].set], &sum}) {
            ++t->count;
            t->optimal += o.media == all[i].optimum;
            t->proven += o.proven;
            t->ffd_optimal += o.ffd == all[i].optimum;
            t->worse_than_ffd += o.media > o.ffd;
            // The subtraction is unsigned and relies on media never being below the published
            // optimum; a smaller value would wrap to a huge excess.
            t->excess = std::max<std::uint64_t>(t->excess, o.media - all[i].optimum);
            t->seconds += o.seconds;
            t->slowest = std::max(t->slowest, o.seconds);
        }
        if (o.media != all[i].optimum) {
            std::printf("  off: %s %s: %llu media, optimum %llu, bound %llu, ffd %llu\n",
                        all[i].set.c_str(), all[i].name.c_str(), (unsigned long long)o.media,
                        (unsigned long long)all[i].optimum, (unsigned long long)o.lower,
                        (unsigned long long)o.ffd);
        }
    }
    std::printf("\npublished instances, time limit %.1f s each, %u threads, %.0f s wall\n", limit,
                threads, wall);
    std::printf("%-12s %6s %8s %7s %7s %9s %10s %10s %9s\n", "set", "count", "optimum", "proven",
                "excess", "ffd opt", "worse ffd", "total s", "max s");
    const auto print_row = [](const std::string& name, const tally& t) {
        std::printf("%-12s %6zu %8zu %7zu %7llu %9zu %10zu %10.1f %9.2f\n", name.c_str(), t.count,
                    t.optimal, t.proven, (unsigned long long)t.excess, t.ffd_optimal,
                    t.worse_than_ffd, t.seconds, t.slowest);
    };
    for (const auto& s : sets) print_row(s.first, s.second);
    print_row("all", sum);
    std::printf("at the optimum: %.2f%%\n", 100.0 * double(sum.optimal) / double(sum.count));
    print_end_times(all, results, limit);
}

struct generated {
    std::string name;
    std::uint64_t capacity;
    std::vector<std::uint64_t> sizes;
};

// Draws from lo to hi, both included, and needs lo <= hi: bounds of 1000 and 1005 take the
// remainder by 6 and add 1000.
std::uint64_t draw(std::mt19937_64& rng, std::uint64_t lo, std::uint64_t hi) {
    return lo + rng() % (hi - lo + 1);
}

// All trees come from one generator with a fixed seed, so changing the number of items in one tree
// also changes the trees after it.
std::vector<generated> generated_trees() {
    constexpr std::uint64_t dvd5 = 4702989189ull, cd700 = 737148928ull, bd = 25025314816ull;
    constexpr std::uint64_t gb = 1000000000ull, mb = 1000000ull;
    std::mt19937_64 rng(20261222);
    std::vector<generated> out;
    generated video{"60 videos 0.3-4.4 GB, dvd5", dvd5, {}};
    for (int i = 0; i < 60; ++i) video.sizes.push_back(draw(rng, 3 * gb / 10, 44 * gb / 10));
    out.push_back(video);
    generated triples{"42 items, three to a CD", cd700, {}};
    // Fourteen triples give 42 items whose total is exactly 14 media, so a perfect plan uses 14
    // media with nothing free on the last.
    for (int i = 0; i < 14; ++i) {
        // Three sizes between a quarter and a half of the medium that fill it exactly.
        const std::uint64_t a = draw(rng, cd700 / 4 + cd700 / 20, cd700 / 2 - cd700 / 20);
        // The upper bound leaves at least a quarter and a fortieth of the medium for the third
        // size. At the largest possible a, 331717018, both bounds are 202715955, so the range
        // shrinks to one value but never turns negative.
        const std::uint64_t b =
            draw(rng, cd700 / 4 + cd700 / 40, cd700 - a - cd700 / 4 - cd700 / 40);
        triples.sizes.insert(triples.sizes.end(), {a, b, cd700 - a - b});
    }
    // Mixes the triples so that the input order does not give the perfect plan away. How shuffle
    // uses the generator is up to the standard library, so this tree and the later ones can differ
    // between libraries.
    std::shuffle(triples.sizes.begin(), triples.sizes.end(), rng);
    out.push_back(triples);
    generated films{"100 files 1-20 GB, bd", bd, {}};
    for (int i = 0; i < 100; ++i) films.sizes.push_back(draw(rng, gb, 20 * gb));
    out.push_back(films);
    generated photos{"20000 photos 0.1-20 MB, dvd5", dvd5, {}};
    for (int i = 0; i < 20000; ++i) photos.sizes.push_back(draw(rng, mb / 10, 20 * mb));
    out.push_back(photos);
    generated mixed{"20000 files 1 KB-400 MB, dvd5", dvd5, {}};
    for (int i = 0; i < 20000; ++i) mixed.sizes.push_back(draw(rng, 1000, 400 * mb));
    out.push_back(mixed);
    return out;
}

void run_generated(double limit) {
    std::printf("\ngenerated trees, time limit %.1f s, first medium = media size\n", limit);
    std::printf("%-30s %6s %6s %20s %20s %7s %7s %8s\n", "tree", "bound", "ffd", "ffd last free",
                "global last free", "media", "proven", "seconds");
    for (const generated& g : generated_trees()) {
        std::uint64_t ffd_free = 0;
        // Computed before the clock starts, so the seconds column covers global_pack alone.
        const std::uint64_t ffd = ffd_media(g.sizes, {g.capacity, g.capacity}, &ffd_free);
        const auto t0 = std::chrono::steady_clock::now();
        const global_pack_result r = global_pack(g.sizes, {g.capacity, g.capacity}, limit, {});
        const double s = seconds_since(t0);
        std::printf("%-30s %6llu %6llu %20llu %20llu %7llu %7s %8.2f\n", g.name.c_str(),
                    (unsigned long long)r.lower_bound, (unsigned long long)ffd,
                    (unsigned long long)ffd_free, (unsigned long long)r.last_free,
                    (unsigned long long)r.media,
                    r.media_optimal ? (r.free_optimal ? "both" : "media") : "no", s);
    }
}

// Scale: units of 1 MB to 3 GB on DVD-5, each size run in a child process so that its peak
// memory is its own. "start s" is the time to the first layout (sorting, bounds, the quick
// starts); "over s" how far the end lies past the later of the limit and the start-up.
void run_scale(double limit) {
    constexpr std::uint64_t dvd5 = 4702989189ull, mb = 1000000ull;
    std::printf("\nscale, time limit %.1f s, units of 1 MB-3 GB on DVD-5\n", limit);
    std::printf("%10s %9s %9s %12s %10s %10s %10s %10s %14s\n", "units", "media", "bound", "ended",
                "start s", "seconds", "x limit", "over s", "peak MiB");
    for (const std::size_t n : {10000, 100000, 1000000, 10000000}) {
        // The child inherits a copy of any unwritten output and flushes it itself, so without this
        // the earlier text could be printed twice.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            // Seeding with n gives each row the same units on every run, whatever the other rows
            // did.
            std::mt19937_64 rng(n);
            std::vector<std::uint64_t> sizes(n);
            for (auto& s : sizes) s = draw(rng, mb, 3000 * mb);
            const auto t0 = std::chrono::steady_clock::now();
            // Set by the first progress line that begins with "layout:" and not changed by later
            // ones; it stays 0 if no such line arrives.
            double started = 0;  // the quick starts and bounds done: the first layout line
            const global_pack_result r =
                global_pack(sizes, {dvd5, dvd5}, limit, [&](const std::wstring& line) {
                    if (started == 0 && line.rfind(L"layout:", 0) == 0) started = seconds_since(t0);
                });
            const double s = seconds_since(t0);
            // Past the limit beyond the start-up: a search may end later than both by this much.
            const double over = s - std::max(limit, started);
            // With a limit of 2 s, a start-up of 5 s and an end at 5.4 s, the "over s" column
            // shows 0.4 and not 3.4. The row is left without a line end, because the parent adds
            // the peak memory.
            std::printf("%10zu %9llu %9llu %12s %10.2f %10.2f %10.2f %10.2f", n,
                        (unsigned long long)r.media, (unsigned long long)r.lower_bound,
                        search_end_name(r.ended), started, s, s / limit, over);
            // _Exit does not flush stdio buffers, so the row would be lost without this.
            std::fflush(stdout);
            // Ends the child here; otherwise it would carry on with the parent's loop and start
            // children of its own.
            std::_Exit(0);
        }
        int status = 0;
        rusage usage{};
        // Waits for this child and collects its resource usage alone. The wait also makes sure the
        // child's part of the row is written before the parent completes it, and that only one
        // size runs at a time.
        wait4(child, &status, 0, &usage);
        // Linux reports ru_maxrss in KiB, so dividing by 1024 gives MiB.
        std::printf(" %14.1f\n", double(usage.ru_maxrss) / 1024.0);
    }
}

}  // namespace

// Usage: global_pack_bench [bpp folder] [threads (at most 6 used by default)] [seconds per
// instance] [seconds for the scale table, default 2]
int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : default_bpp_folder();
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 6;
    const double limit = argc > 3 ? std::atof(argv[3]) : 1.0;
    // This limit is fixed; the command line sets only those of the scale table and the published
    // sets.
    run_generated(10.0);
    run_scale(argc > 4 ? std::atof(argv[4]) : 2.0);
    // Tested only after the generated and scale tables, which need no files and are therefore
    // printed even without the published data.
    std::ifstream probe(folder + "/index.tsv");
    if (!probe) {
        std::printf("\n%s not found: published sets skipped\n", folder.c_str());
        return 0;
    }
    // atoi gives 0 for text that is not a number, and with no worker thread no instance would be
    // solved, so at least one is used.
    run_published(folder, threads < 1 ? 1 : threads, limit);
    return 0;
}
