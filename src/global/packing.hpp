// A packing of units onto numbered media, and the fill order that replays it exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/media_capacity.hpp"

// media[0] is the first medium (capacity.first bytes), every later one capacity.others bytes.
// Each entry holds positions in the size list.
struct packing {
    std::vector<std::vector<std::size_t>> media;
};

struct fill_order {
    std::vector<std::size_t> order;
    std::uint64_t media = 0;
    std::uint64_t last_free = 0;
};

std::uint64_t medium_load(const std::vector<std::size_t>& units,
                          const std::vector<std::uint64_t>& sizes);

// Puts a packing into the form the sequential fill reproduces: later media that emptied are
// dropped, the least loaded of media 2..m becomes the last, and while the largest unit of a medium
// fits the leftover of the one before, it moves there (the fill would put it there; it never
// costs a medium or free space on the last). Each medium then lists its largest unit first.
void normalize_packing(packing& p, const std::vector<std::uint64_t>& sizes,
                       const media_capacity& capacity);

// The order of a normalized packing, zero-size units first, with the media count and last free
// space of its sequential fill (evaluated on the order itself).
fill_order order_of_packing(const packing& p, const std::vector<std::size_t>& zero_units,
                            const std::vector<std::uint64_t>& sizes,
                            const media_capacity& capacity);

// Fisher-Yates with the generator's raw output, so every standard library gives the same order.
template <typename T, typename Generator>
void seeded_shuffle(std::vector<T>& items, Generator& rng) {
    for (std::size_t i = items.size(); i > 1; --i) {
        std::swap(items[i - 1], items[static_cast<std::size_t>(rng() % i)]);
    }
}

// The packing the sequential fill of an order makes, the zero-size units left out: for the order of
// a normalized packing, that packing itself (medium 1 kept, if empty).
packing replay_packing(const std::vector<std::size_t>& order,
                       const std::vector<std::uint64_t>& sizes, const media_capacity& capacity);

// The sequential fill of an order (the rule of evaluate_fill) as media and last free space.
fill_order evaluate_order(std::vector<std::size_t> order, const std::vector<std::uint64_t>& sizes,
                          const media_capacity& capacity);
