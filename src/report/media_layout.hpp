// Replays an ordering of units onto media, with the sequential fill or along a settled layout's
// media: which units land on which medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "scan/source_item.hpp"

struct medium_layout {
    std::vector<std::uint64_t> units;  // unit numbers in placement order
    std::uint64_t free = 0;            // bytes left on this medium
};

// What a medium's layout says of its space when it is known apart from the units' sizes (the
// exact image of --iso): its capacity, the bytes left, and where its units begin in the order
// (the media of such a layout are settled: a medium may end before a unit that would fit it).
struct medium_space {
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    std::size_t begin = 0;
};

// One medium as a stretch of the order: its units are order[begin] up to order[end - 1].
struct medium_span {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::uint64_t free = 0;  // bytes left on this medium
};

// Ends the run when a unit number in order names no unit of units.
void check_unit_numbers(const std::vector<std::uint64_t>& order,
                        const std::vector<SourceItem>& units);
// order holds unit numbers (positions in units), first unit first. A unit that does not fit the
// open medium closes it; the first medium may stay empty when the first unit exceeds it.
// Callers guarantee every size <= capacity.others. A unit number outside units ends the run.
// spaces, when not empty, settles the media instead: one span per entry, from its begin to the
// next one's, with its free space.
std::vector<medium_span> replay_spans(const std::vector<std::uint64_t>& order,
                                      const std::vector<SourceItem>& units,
                                      const media_capacity& capacity,
                                      const std::vector<medium_space>& spaces = {});
// The same with each medium's unit numbers copied out.
std::vector<medium_layout> replay_layout(const std::vector<std::uint64_t>& order,
                                         const std::vector<SourceItem>& units,
                                         const media_capacity& capacity,
                                         const std::vector<medium_space>& spaces = {});
