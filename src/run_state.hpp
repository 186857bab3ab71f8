// What the run carries from step to step: the media's capacity and the packed units.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "fit/fit_arithmetic.hpp"
#include "report/media_layout.hpp"

// The media of a run, parsed once from the size texts and carried to the layout.
struct run_capacity {
    media_capacity media;  // what the media hold, as the size texts give it
    // What the search and the layout fill: media, or with --iso what an image leaves for the
    // units (until the layout is settled, less the directories kept back on every medium).
    media_capacity usable;
    // With --iso, once the layout is settled: per medium, its bytes and what the larger of the
    // exact images of its path list leaves free (an empty medium keeps its capacity).
    std::vector<medium_space> spaces;
};

// The packed words in search order, each with its unit's full number beside it (the word's index
// field tells only 256 units apart).
struct packed_units {
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
    std::uint64_t largest = 0;  // the largest size when packed, whole (a word holds 56 bits)
};
