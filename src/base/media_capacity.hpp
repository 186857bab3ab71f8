// The capacity of the media a layout fills: what the first medium holds, and what each other holds.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes a medium holds when it is empty. The first medium may differ from the others (a disc
// already partly written, a larger first disc); every later one holds others.
struct media_capacity {
    std::uint64_t first = 0;   // medium 1
    std::uint64_t others = 0;  // every later medium
    // Medium k's capacity, counted from 0.
    constexpr std::uint64_t of(std::size_t medium) const { return medium == 0 ? first : others; }
};
