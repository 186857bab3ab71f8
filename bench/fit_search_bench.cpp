// Orderings per second of the kernel's sequential form on one thread, the CPU device's launch
// on all cores and (when present) the exact search, on the same batches; checks they agree.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fit/cpu_device.hpp"
#include "fit/fit_kernel.hpp"
#include "fit/fit_search.hpp"

#if __has_include("fit/exact_search.hpp")
#include "fit/exact_search.hpp"
// Compiles part (c) of main. Without the header the macro stays undefined, and the other
// measurements still build and run.
#define TREVISK_BENCH_EXACT 1
#endif

namespace {

struct bench_batch {
    std::vector<PackedFile> words;  // ten
    media_capacity capacity;        // the open medium holds capacity.first
};

// Files as on a video DVD (100 MB to 2 GB on 4.7 GB media) or as small files on a CD (1 KB to
// 20 MB on 700 MB media), the open medium partly used.
std::vector<bench_batch> make_batches(std::mt19937_64& rng, int count, std::uint64_t medium,
                                      std::uint64_t smallest, std::uint64_t largest) {
    std::vector<bench_batch> batches;
    for (int b = 0; b < count; ++b) {
        // The free space of the open medium is drawn from 0 to medium, both included, so it may be
        // completely full or still empty. It is drawn before the ten sizes, and that order of
        // draws fixes which batches a seed gives.
        bench_batch batch{{}, {rng() % (medium + 1), medium}};
        // The + 1 in the modulus makes largest reachable: for the CD files the remainder is taken
        // by 19999001, giving sizes from 1000 to 20000000.
        for (unsigned i = 0; i < MAX_BATCH_FILES; ++i)
            batch.words.push_back(make_packed_file(i, smallest + rng() % (largest - smallest + 1)));
        batches.push_back(batch);
    }
    return batches;
}

// Compares length, order, permutation index, media and free space, so equally good results found
// through different orderings do not count as agreement.
bool same(const std::vector<batch_improvement>& a, const std::vector<batch_improvement>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].permutation != b[i].permutation || a[i].media != b[i].media ||
            a[i].free != b[i].free)
            return false;
    }
    return true;
}

using batch_search = std::function<std::vector<batch_improvement>(const bench_batch&)>;

// Runs all 10! = 3628800 orderings of one batch through the CPU device and reduces the block
// results in block order. The batch must hold MAX_BATCH_FILES words, since that count is passed
// whatever the vector's size. A workers value of 1 stays on the calling thread, and 0 is what the
// all-cores measurement passes.
std::vector<batch_improvement> launch_search(const bench_batch& batch, unsigned workers) {
    // Two 64-bit words for each block.
    std::vector<std::uint64_t> result_buf(2 * MAX_BATCH_BLOCKS);
    cpu_launch_fit_kernel(batch.words.data(), MAX_BATCH_BLOCKS, 0, 3628800, MAX_BATCH_FILES,
                          result_buf.data(), batch.capacity, workers);
    return improvements_in_block_order(result_buf.data(), MAX_BATCH_BLOCKS);
}

// (a): the same block loop as the CPU device, on the calling thread only.
std::vector<batch_improvement> sequential_search(const bench_batch& batch) {
    return launch_search(batch, 1);
}

std::vector<batch_improvement> cpu_device_search(const bench_batch& batch) {
    return launch_search(batch, 0);
}

// outcomes holds one result per batch, in the order of the batches, so that main can compare two
// searches index by index.
struct timing {
    double seconds;
    std::vector<std::vector<batch_improvement>> outcomes;
};

// One clock reading spans all batches and includes storing the results. The indirect call through
// batch_search happens once per batch, which is negligible next to the millions of orderings that
// a sequential search scores in it.
timing run(const std::vector<bench_batch>& batches, const batch_search& search) {
    timing t{0, {}};
    const auto start = std::chrono::steady_clock::now();
    for (const bench_batch& batch : batches) t.outcomes.push_back(search(batch));
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return t;
}

// What the machine gives right now: one single-thread search per hardware thread, all at once,
// sharing nothing. Returns their combined speed over one search alone.
double independent_ceiling(const bench_batch& batch, double single_seconds, unsigned cores) {
    // The time includes starting and joining the threads.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    // The results are dropped, as only the time matters. Capturing batch by reference requires the
    // joins below to finish before this function returns.
    for (unsigned i = 0; i < cores; ++i) threads.emplace_back([&] { sequential_search(batch); });
    for (auto& thread : threads) thread.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // If one search alone takes 1 s and eight at once take 2 s, the result is 8 x 1 / 2 = 4: the
    // machine then does four times the work of one thread, not eight.
    return cores * single_seconds / seconds;
}

// Where /proc/loadavg cannot be read the three strings stay empty, and only the two separating
// spaces are returned.
std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    // Batches per kind of file. It must be at least 1, because the ceiling measurement below uses
    // the first batch of each kind.
    const int per_kind = argc > 1 ? std::atoi(argv[1]) : 3;
    // One generator feeds both kinds and then the 256 files at the end, so changing the number of
    // batches also changes everything drawn later.
    std::mt19937_64 rng(12345);
    struct kind {
        const char* name;
        std::vector<bench_batch> batches;
    };
    const kind kinds[] = {
        {"DVD files", make_batches(rng, per_kind, 4702989189ull, 100000000ull, 2000000000ull)},
        {"CD small files", make_batches(rng, per_kind, 737280000ull, 1000ull, 20000000ull)},
    };
    const unsigned cores = cpu_hardware_threads();
    std::printf("hardware threads: %u, load average before: %s\n", cores, load_average().c_str());
    bool all_agree = true;
    for (const kind& k : kinds) {
        // Three batches make 10886400 orderings; every rate printed for this kind divides this
        // number.
        const double orderings = 3628800.0 * static_cast<double>(k.batches.size());
        const timing a = run(k.batches, sequential_search);
        const timing b = run(k.batches, cpu_device_search);
        bool b_agrees = true;
        // The sequential outcomes are the reference for (b) here and for (c) below.
        for (std::size_t i = 0; i < a.outcomes.size(); ++i)
            b_agrees = b_agrees && same(a.outcomes[i], b.outcomes[i]);
        all_agree = all_agree && b_agrees;
        // The ceiling runs a single batch on each thread, so it is given the mean time of one
        // batch instead of the total of run.
        const double ceiling = independent_ceiling(
            k.batches[0], a.seconds / static_cast<double>(k.batches.size()), cores);
        std::printf("%s, %zu full batches of ten:\n", k.name, k.batches.size());
        std::printf("  (a) sequential form, 1 thread: %12.0f orderings/s\n", orderings / a.seconds);
        std::printf(
            "  (b) CPU device, %2u threads:    %12.0f orderings/s  (b)/(a) = %.2f = %.2f x "
            "threads  %s\n",
            cores, orderings / b.seconds, a.seconds / b.seconds, a.seconds / b.seconds / cores,
            b_agrees ? "agrees" : "DISAGREES");
        std::printf(
            "  machine ceiling now: %u independent 1-thread searches at once run %.2f x one\n",
            cores, ceiling);
#ifdef TREVISK_BENCH_EXACT
        const timing c = run(k.batches, [](const bench_batch& batch) {
            return exact_batch_search(batch.words.data(), MAX_BATCH_FILES, batch.capacity);
        });
        bool c_agrees = true;
        for (std::size_t i = 0; i < a.outcomes.size(); ++i)
            c_agrees = c_agrees && same(a.outcomes[i], c.outcomes[i]);
        all_agree = all_agree && c_agrees;
        std::printf("  (c) exact search, 1 thread:    %12.0f orderings/s  (c)/(a) = %.1f  %s\n",
                    orderings / c.seconds, a.seconds / c.seconds,
                    c_agrees ? "agrees" : "DISAGREES");
#else
        std::printf("  (c) exact search: not in this build\n");
#endif
    }
    // A whole search as a run makes it: 256 DVD-sized files through fit_files on the CPU device.
    {
        std::vector<PackedFile> words;
        // The modulus 1900000001 gives sizes from 100 MB to 2 GB, both ends included.
        for (unsigned i = 0; i < 256; ++i)
            words.push_back(make_packed_file(i, 100000000ull + rng() % 1900000001ull));
        const auto runtime = make_system_runtime();
        int count = 0;
        runtime->get_device_count(&count);
        // Takes the highest device number, which the line printed below reports as the CPU device.
        runtime->set_device(count - 1);
        const auto start = std::chrono::steady_clock::now();
        fit_files(*runtime, words.data(), nullptr, words.size(), {4702989189ull, 4702989189ull},
                  false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("fit_files, 256 DVD-sized files, CPU device: %.3f s\n", seconds);
    }
    std::printf("load average after: %s\n", load_average().c_str());
    // The exit status reflects only whether the batch searches agreed; the fit_files result is
    // timed but not checked.
    return all_agree ? 0 : 1;
}
