// Disc-true unit sizes and medium capacities for ISO 9660 images with Joliet and Rock Ridge.
#pragma once

#include <cstdint>
#include <vector>

#include "source_item.hpp"

// Bytes every medium keeps back for directories that many units share: such a directory is
// counted once per medium instead of once per unit below it.
struct iso_sizing {
    std::uint64_t directory_reserve = 0;
    bool needs_level_3 = false;  // some file has 4 GiB or more: build with -iso-level 3
};

// Replaces each unit's size by an upper bound of the space it takes in such an image (files in
// whole 2048-byte sectors, their directory and name records in both trees, Rock Ridge entries,
// and the directories below the source folder that the unit needs). A unit's path is a regular
// file or a folder; relative_start is where its part below the source folder begins. Every
// directory is charged in full to every unit below it, so the bound holds for any placement.
// Failures end the run with fail_run naming the path.
void apply_iso_sizes(std::vector<SourceItem>& units);

// As above, but a directory with more units below it than the expected number of media is kept
// in the returned reserve instead of being charged to each of its units; still a bound for any
// placement as long as every medium's capacity comes from iso_capacity(bytes, sizing).
iso_sizing apply_iso_sizes(std::vector<SourceItem>& units, std::uint64_t medium_bytes);

// A medium's capacity less the image's fixed overhead (system area, volume descriptors, path
// tables, root directories, padding); 0 when the medium is smaller than that.
std::uint64_t iso_capacity(std::uint64_t medium_bytes);
// The same, less the sizing's directory reserve.
std::uint64_t iso_capacity(std::uint64_t medium_bytes, const iso_sizing& sizing);
