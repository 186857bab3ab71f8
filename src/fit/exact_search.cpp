// Exact batch search: a subset dynamic programme decides, digit by digit, the next index to report.
#include "fit/exact_search.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

// On x86-64 a function marked so is built twice, with the popcnt instruction and without, and
// chosen when the program loads; elsewhere the compiler's own choice stands. Not under
// ThreadSanitizer, whose run-time is not yet set up when the loader picks the version.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TREVISK_NO_CLONES)
#define TREVISK_WITH_BIT_COUNT_INSTRUCTION __attribute__((target_clones("popcnt", "default")))
#else
#define TREVISK_WITH_BIT_COUNT_INSTRUCTION
#endif

namespace {

// The kernel's block width: the reported results are per block of this many indices.
constexpr std::uint64_t block_threads = 128;

// A fill in progress: the media opened so far and the free bytes on the open one.
struct fill_state {
    std::uint64_t media;
    std::uint64_t free;
};

// The step of evaluate_fill. It is monotone: if a is at least as good as b (fewer media, or
// equal media and no less free), so is place(a) against place(b). With equal media that is plain;
// with fewer media, a can at worst open one more medium, whose free space new_medium - size is no
// less than what b keeps there: b is past the first medium, so its free space is at most
// new_medium, the bytes a medium it opens holds (only the first medium may be larger).
inline fill_state place(fill_state state, std::uint64_t size, std::uint64_t new_medium) {
    if (state.free < size) return {state.media + 1, new_medium - size};
    return {state.media, state.free - size};
}

inline bool beats(fill_state candidate, fill_state incumbent) {
    return is_better_fit(candidate.media, candidate.free, incumbent.media, incumbent.free);
}

struct batch_view {
    const PackedFile* words;
    unsigned n;
    media_capacity capacity;
};

// One block exactly as a launch with base 0 computes it: threads past n! evaluate index 0, and the
// reduction takes the first thread, then a later one only when strictly better.
batch_improvement score_block(const batch_view& batch, std::uint64_t block) {
    const std::uint64_t count = permutation_count(batch.n);
    batch_improvement best{};
    for (std::uint64_t thread = 0; thread < block_threads; ++thread) {
        const std::uint64_t idx = block * block_threads + thread;
        const std::uint64_t p = idx < count ? idx : 0;
        PackedFile local[MAX_BATCH_FILES];
        std::copy(batch.words, batch.words + batch.n, local);
        apply_permutation(local, batch.n, p);
        const FitScore score = evaluate_fill(local, batch.n, batch.capacity);
        if (thread == 0 ||
            is_better_fit(score_media(score), score_free(score), best.media, best.free)) {
            best = {p, score_media(score), score_free(score)};
        }
    }
    return best;
}

// The subset programme: the best state once units 0..k-1 fill the k free positions, from start,
// with pinned[cut[t - 1]..cut[t]) placed after the free position number t.
//
// best[set]: the best state once the first |set| free positions hold the units of set (in the
// best order) and the pinned units up to the next free position are placed. Keeping only the best
// state per set loses nothing, as every later step is monotone; for the same reason the pinned run
// may follow the choice of the best state rather than each candidate.
//
// Its inner loop counts bits: it is built for plain x86-64 and again for processors with the
// popcnt instruction, and the loader picks the one the processor runs (without the instruction
// each count is a library call, 15% of a search).
TREVISK_WITH_BIT_COUNT_INSTRUCTION
fill_state best_placing_all(const batch_view& batch, unsigned k, fill_state start,
                            const std::uint64_t* pinned, const unsigned* cut) {
    std::array<fill_state, std::size_t{1} << MAX_BATCH_FILES> best;
    best[0] = start;
    const unsigned full = (1u << k) - 1;
    for (unsigned set = 1; set <= full; ++set) {
        fill_state chosen{};
        bool any = false;
        for (unsigned rest = set; rest != 0; rest &= rest - 1) {
            const unsigned unit = static_cast<unsigned>(__builtin_ctz(rest));
            const fill_state state = place(best[set ^ (1u << unit)], packed_size(batch.words[unit]),
                                           batch.capacity.others);
            if (!any || beats(state, chosen)) chosen = state;
            any = true;
        }
        const unsigned placed = static_cast<unsigned>(__builtin_popcount(set));
        for (unsigned q = cut[placed - 1]; q < cut[placed]; ++q) {
            chosen = place(chosen, pinned[q], batch.capacity.others);
        }
        best[set] = chosen;
    }
    return best[full];
}

// Finds the lowest index at or above a bound whose ordering beats a target score.
//
// apply_permutation swaps position i with digit[i] = (p / i!) mod (i + 1) for i = 0..n-1, and step
// i touches only positions 0..i. So after step k-1, positions 0..k-1 hold units 0..k-1 in one of
// k! orders (one per choice of the low digits) and units k..n-1 still stand at k..n-1; the fixed
// top digits then move positions about in a fixed way. Fixing digits n-1..k thus pins units
// k..n-1 to positions and leaves units 0..k-1 free over the other positions in every order, and
// the indices sharing those top digits form one contiguous range. Fixing digits from the most
// significant down, taking the lowest digit whose range still holds a beating ordering, gives the
// lowest such index.
struct index_search {
    const batch_view& batch;
    fill_state target;
    std::array<unsigned, MAX_BATCH_FILES> digit{};  // digit[i] has radix i + 1
    std::array<unsigned, MAX_BATCH_FILES> bound{};  // the bound's digits

    // Whether some ordering with digits k..n-1 as fixed beats the target.
    bool completion_beats(unsigned k) const {
        const unsigned n = batch.n;
        int at[MAX_BATCH_FILES];  // the unit each position ends with, -1 for a free position
        for (unsigned j = 0; j < n; ++j) at[j] = j < k ? -1 : static_cast<int>(j);
        for (unsigned i = k; i < n; ++i) std::swap(at[i], at[digit[i]]);

        // Pinned sizes in position order; cut[t] counts those before the free position number t.
        std::uint64_t pinned[MAX_BATCH_FILES];
        unsigned cut[MAX_BATCH_FILES + 1];
        unsigned pinned_count = 0;
        unsigned free_seen = 0;
        for (unsigned j = 0; j < n; ++j) {
            if (at[j] < 0) {
                cut[free_seen++] = pinned_count;
            } else {
                pinned[pinned_count++] = packed_size(batch.words[at[j]]);
            }
        }
        cut[k] = pinned_count;

        fill_state start{1, batch.capacity.first};
        for (unsigned q = 0; q < cut[0]; ++q) {
            start = place(start, pinned[q], batch.capacity.others);
        }
        if (k == 0) return beats(start, target);
        return beats(best_placing_all(batch, k, start, pinned, cut), target);
    }

    // Sets digits k-1..0 to the lowest that give a beating ordering (with tight, one at or above
    // the bound, whose digits k..n-1 the fixed ones equal). The caller has checked that digits
    // k..n-1 leave a beating ordering; without tight that guarantees success. The search stays
    // right even if that check were only optimistic: with all digits fixed it is a plain fill.
    bool lowest_from(unsigned k, bool tight) {
        if (k == 0) return true;
        const unsigned i = k - 1;
        for (unsigned d = tight ? bound[i] : 0; d < k; ++d) {
            digit[i] = d;
            if (completion_beats(i) && lowest_from(i, tight && d == bound[i])) return true;
        }
        return false;
    }
};

std::optional<std::uint64_t> lowest_beating(const batch_view& batch, std::uint64_t from,
                                            fill_state target) {
    if (from >= permutation_count(batch.n)) return std::nullopt;
    index_search search{batch, target};
    for (unsigned i = 0; i < batch.n; ++i) {
        search.bound[i] = static_cast<unsigned>(from % (i + 1));
        from /= i + 1;
    }
    if (!search.completion_beats(batch.n) || !search.lowest_from(batch.n, true)) {
        return std::nullopt;
    }
    std::uint64_t index = 0;
    for (unsigned i = batch.n; i-- > 0;) index = index * (i + 1) + search.digit[i];
    return index;
}

}  // namespace

// The driver takes block 0's result, then each later block result strictly better than the best so
// far. A block holding no index that beats the incumbent cannot be taken: its clamped threads (only
// the last block has any) score like index 0, which block 0 already bettered or tied. A block
// holding such an index reports a score at least as good, so it is taken. Hence the next result
// comes from the block of the lowest beating index past the current block.
std::vector<batch_improvement> exact_batch_search(const PackedFile* words, unsigned n,
                                                  const media_capacity& capacity) {
    // A batch that fits the open medium whole scores the same in every order: index 0 wins.
    std::uint64_t total = 0;
    for (unsigned k = 0; k < n; ++k) total += packed_size(words[k]);
    if (total <= capacity.first) return {{0, 1, capacity.first - total}};

    const batch_view batch{words, n, capacity};
    std::vector<batch_improvement> found{score_block(batch, 0)};
    std::uint64_t next = block_threads;
    for (;;) {
        const batch_improvement& incumbent = found.back();
        const std::optional<std::uint64_t> index =
            lowest_beating(batch, next, {incumbent.media, incumbent.free});
        if (!index) break;
        const std::uint64_t block = *index / block_threads;
        found.push_back(score_block(batch, block));
        next = (block + 1) * block_threads;
    }
    return found;
}
