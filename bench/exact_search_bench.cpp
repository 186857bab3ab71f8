// Times the exact batch search against scoring every index on one thread, on the same batches.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "fit/exact_search.hpp"

namespace {

// The kernel's sequential form on one thread: every index scored in blocks of 128 (threads past n!
// evaluate index 0), block results reduced in block order, both reductions starting empty.
std::vector<batch_improvement> score_every_index(const PackedFile* words, unsigned n,
                                                 std::uint64_t first_medium_free,
                                                 std::uint64_t media_free) {
    // For a full batch of ten files this is 10! = 3628800.
    const std::uint64_t count = permutation_count(n);
    // Rounds up so that a partly filled last block is still scored. Ten files give exactly 28350
    // blocks, while five files have 120 orderings and give (120 + 127) / 128 = 1 block.
    const std::uint64_t blocks = (count + 127) / 128;
    std::vector<batch_improvement> taken;
    for (std::uint64_t block = 0; block < blocks; ++block) {
        batch_improvement block_best{};
        for (std::uint64_t thread = 0; thread < 128; ++thread) {
            const std::uint64_t idx = block * 128 + thread;
            // With five files, threads 120 to 127 of the only block are past the end and score
            // index 0 again.
            const std::uint64_t p = idx < count ? idx : 0;
            PackedFile local[MAX_BATCH_FILES];
            // Each index is applied to the given order, so every thread needs a new copy; reusing
            // local would apply one permutation on top of the previous one.
            for (unsigned k = 0; k < n; ++k) local[k] = words[k];
            apply_permutation(local, n, p);
            const FitScore score = evaluate_fill(local, n, first_medium_free, media_free);
            // Thread 0 is taken without comparison, so the zeros that block_best starts with never
            // compete as if they were a real score.
            if (thread == 0 || is_better_fit(score_media(score), score_free(score),
                                             block_best.media, block_best.free)) {
                block_best = {p, score_media(score), score_free(score)};
            }
        }
        // The last entry of taken is the best so far, and only a block that beats it is added. The
        // result is therefore the chain of improvements in block order, with the winner at the
        // end.
        if (taken.empty() || is_better_fit(block_best.media, block_best.free, taken.back().media,
                                           taken.back().free)) {
            taken.push_back(block_best);
        }
    }
    return taken;
}

// Demands the same improvements in the same order, permutation index included. Two searches that
// reach equal media and free space through different orderings count as different.
bool same(const std::vector<batch_improvement>& a, const std::vector<batch_improvement>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].permutation != b[k].permutation || a[k].media != b[k].media ||
            a[k].free != b[k].free) {
            return false;
        }
    }
    return true;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One kind of load. media_free serves both as the size of every medium and as the free space of
// the first medium in the first batch; smallest and largest are inclusive bounds for the file
// sizes.
struct scenario {
    const char* name;
    std::uint64_t media_free;
    std::uint64_t smallest;
    std::uint64_t largest;
    unsigned batches;
};

// Runs a chain of full batches as the driver does (each starts from the winner's free space),
// timing both searches on every batch; returns false when they disagree.
bool run(const scenario& setting, std::uint64_t seed) {
    // The fixed seed makes a run repeatable with one standard library. The output of
    // uniform_int_distribution is left to the library, so another one may draw different sizes
    // from the same seed.
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::uint64_t> size(setting.smallest, setting.largest);
    constexpr int exact_repeats = 20;  // the exact search is short; repeat it for a steady clock
    double brute_seconds = 0;
    double exact_seconds = 0;
    std::uint64_t orderings = 0;
    std::size_t lines = 0;
    std::size_t most_lines = 0;
    std::uint64_t first_medium_free = setting.media_free;
    for (unsigned batch = 0; batch < setting.batches; ++batch) {
        PackedFile words[MAX_BATCH_FILES];
        for (unsigned k = 0; k < MAX_BATCH_FILES; ++k) words[k] = make_packed_file(k, size(random));

        auto start = std::chrono::steady_clock::now();
        const std::vector<batch_improvement> expected =
            score_every_index(words, MAX_BATCH_FILES, first_medium_free, setting.media_free);
        brute_seconds += seconds_since(start);

        std::vector<batch_improvement> found;
        start = std::chrono::steady_clock::now();
        // Every repeat gets the same input and overwrites found, so only the last result is
        // compared, and the total time is divided by the number of repeats to give one search.
        for (int repeat = 0; repeat < exact_repeats; ++repeat) {
            found =
                exact_batch_search(words, MAX_BATCH_FILES, first_medium_free, setting.media_free);
        }
        exact_seconds += seconds_since(start) / exact_repeats;

        if (!same(found, expected)) {
            std::printf("%s: batch %u (seed %llu) disagrees\n", setting.name, batch,
                        static_cast<unsigned long long>(seed));
            return false;
        }
        // Both rates below divide this one count, so their ratio is the ratio of the times. Eight
        // batches of ten files count 8 x 3628800 = 29030400 orderings for either search.
        orderings += permutation_count(MAX_BATCH_FILES);
        lines += expected.size();
        if (expected.size() > most_lines) most_lines = expected.size();
        // The last improvement is the batch's winner. There is always one, because
        // score_every_index adds the first block whatever its score.
        first_medium_free = expected.back().free;
    }
    std::printf("%s: %u full batches, results agree, New best fit lines per batch %.1f (max %zu)\n",
                setting.name, setting.batches, static_cast<double>(lines) / setting.batches,
                most_lines);
    std::printf("  every index, one thread: %9.4f s  %12.4g orderings/s\n", brute_seconds,
                orderings / brute_seconds);
    std::printf("  exact search:            %9.4f s  %12.4g orderings/s\n", exact_seconds,
                orderings / exact_seconds);
    std::printf("  exact over every index:  %9.1f x\n", brute_seconds / exact_seconds);
    return true;
}

}  // namespace

int main() {
    const std::uint64_t seed = 20261222;
    const scenario settings[] = {
        {"DVD videos (4.7 GB medium, files 0.3-4.4 GB)", 4702989189ull, 300'000'000ull,
         4'400'000'000ull, 8},
        {"CD small files (700 MB medium, files 1-80 MB)", 737148928ull, 1'000'000ull, 80'000'000ull,
         8},
    };
    bool agree = true;
    // run stands before the && so that a disagreement in one scenario does not stop the next from
    // being run.
    for (const scenario& setting : settings) agree = run(setting, seed) && agree;
    return agree ? 0 : 1;
}
