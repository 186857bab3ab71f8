// What the run carries from step to step: the media's capacity and the packed units.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "fit/exact_search.hpp"
#include "fit/fit_arithmetic.hpp"
#include "iso/root_file.hpp"
#include "report/media_layout.hpp"
#include "scan/source_item.hpp"

// What the set's own files (the catalogue and each disc's index, with --catalogue and
// --path_lists) take in the discs' images: a part on every medium (an upper bound, in whole
// sectors with the root's records, until the exact images count them), and per unit its lines in
// its disc's index. Nothing when they are not on the discs.
struct set_file_costs {
    std::uint64_t per_medium = 0;
    std::vector<std::uint64_t> per_unit;  // empty, or one per unit
    // Once the layout is settled: per medium, the files at its root (none on an empty medium).
    std::vector<std::vector<root_file>> root_files;
};

// The media of a run, parsed once from the size texts and carried to the layout.
struct run_capacity {
    media_capacity media;  // what the media hold, as the size texts give it
    // What the search and the layout fill: media, or with --iso what an image leaves for the
    // units (until the layout is settled, less the directories kept back on every medium).
    media_capacity usable;
    // With --iso, once the layout is settled: per medium, its bytes and what the larger of the
    // exact images of its path list leaves free (an empty medium keeps its capacity).
    std::vector<medium_space> spaces;
    set_file_costs set_files;
    // What the media hold for the units: media less the set's files on every medium.
    media_capacity for_units() const {
        const auto less = [this](std::uint64_t bytes) {
            return bytes > set_files.per_medium ? bytes - set_files.per_medium : 0;
        };
        return {less(media.first), less(media.others)};
    }
};

// The packed words in search order, each with its unit's full number beside it (the word's index
// field tells only 256 units apart).
struct packed_units {
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
    std::uint64_t largest = 0;  // the largest size when packed, whole (a word holds 56 bits)
    // The words are in the batch search's order on the CPU device already (made as the units
    // came, streamed_fit), not in collection order; in a verbose run with each batch's
    // improvements for its lines (print_batch_lines).
    bool searched = false;
    std::vector<batch_improvement> improvements;
    std::vector<std::uint32_t> improvement_counts;
};

// The units' words in collection order, and the largest size, from one pass over the units.
packed_units pack_units(const std::vector<SourceItem>& units);
