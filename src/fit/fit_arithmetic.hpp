// Packed unit words, fit scores, permutation decoding and the sequential fill, for host and device.
#pragma once

#include <cstdint>

#include "base/media_capacity.hpp"
#include "fit/host_device.hpp"

// A unit: its number in the unit list in bits 56-63, its size in bytes in bits 0-55.
using PackedFile = std::uint64_t;
// A scored ordering: media used in bits 56-63, free bytes on the last medium in bits 0-55.
using FitScore = std::uint64_t;

constexpr std::uint64_t SIZE_MASK = 0x00FFFFFFFFFFFFFFull;
constexpr unsigned MAX_BATCH_FILES = 10;
constexpr unsigned WORD_INDEX_SHIFT = 56;

TREVISK_HOST_DEVICE inline PackedFile make_packed_file(std::uint64_t index, std::uint64_t size) {
    return (index << WORD_INDEX_SHIFT) | size;
}
TREVISK_HOST_DEVICE inline std::uint64_t packed_size(PackedFile word) {
    return word & SIZE_MASK;
}
TREVISK_HOST_DEVICE inline std::uint64_t packed_index(PackedFile word) {
    return word >> WORD_INDEX_SHIFT;
}

TREVISK_HOST_DEVICE inline FitScore make_fit_score(std::uint64_t media, std::uint64_t free) {
    return (media << WORD_INDEX_SHIFT) | free;
}
TREVISK_HOST_DEVICE inline std::uint64_t score_media(FitScore score) {
    return score >> WORD_INDEX_SHIFT;
}
TREVISK_HOST_DEVICE inline std::uint64_t score_free(FitScore score) {
    return score & SIZE_MASK;
}

// Reorders n words in place by permutation index p: for i = 0..n-1 the mixed-radix digit
// p mod (i+1) names the position swapped with i. Every p in [0, n!) gives a distinct order.
template <typename Word>
TREVISK_HOST_DEVICE inline void apply_permutation(Word* words, unsigned n, std::uint64_t p) {
    for (unsigned i = 0; i < n; ++i) {
        const unsigned radix = i + 1;
        const unsigned j = static_cast<unsigned>(p % radix);  // always below 10 in a batch
        const Word held = words[i];
        words[i] = words[j];
        words[j] = held;
        p /= radix;
    }
}

// Lays the words onto media in order: a unit that does not fit the open medium closes it and
// opens the next. The fill starts on a medium that holds capacity.first bytes (the first medium,
// or what a batch before left free on the open one); each medium it opens holds capacity.others.
// Callers guarantee every size <= capacity.others, so capacity.others - size never wraps.
TREVISK_HOST_DEVICE inline FitScore evaluate_fill(const PackedFile* words, unsigned n,
                                                  media_capacity capacity) {
    std::uint32_t media = 1;
    std::uint64_t free = capacity.first;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t size = packed_size(words[i]);
        if (free < size) {
            ++media;
            free = capacity.others - size;
        } else {
            free -= size;
        }
    }
    return make_fit_score(media, free);
}

// Fewer media wins; with equal media, more free space on the last medium wins. Ties keep the
// incumbent, so among equal scores the first one met stays.
TREVISK_HOST_DEVICE inline bool is_better_fit(std::uint64_t candidate_media,
                                              std::uint64_t candidate_free,
                                              std::uint64_t incumbent_media,
                                              std::uint64_t incumbent_free) {
    return candidate_media < incumbent_media ||
           (candidate_media == incumbent_media && candidate_free > incumbent_free);
}

TREVISK_HOST_DEVICE inline std::uint64_t permutation_count(unsigned n) {
    std::uint64_t count = 1;
    for (unsigned k = 2; k <= n; ++k) count *= k;
    return count;
}

// The word array is cut, in array order, into batches of MAX_BATCH_FILES; the last holds the rest.
inline std::uint64_t batch_count(std::uint64_t word_count) {
    return (word_count + MAX_BATCH_FILES - 1) / MAX_BATCH_FILES;
}
inline unsigned batch_files(std::uint64_t word_count, std::uint64_t batch) {
    const std::uint64_t left = word_count - batch * MAX_BATCH_FILES;
    return static_cast<unsigned>(left < MAX_BATCH_FILES ? left : MAX_BATCH_FILES);
}
