// Disc-true unit sizes and medium capacities for ISO 9660 images with Joliet and Rock Ridge.
#pragma once

#include <cstdint>
#include <vector>

#include "iso/iso_costs.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Bytes every medium keeps back for directories that many units share: such a directory is
// counted once per medium instead of once per unit below it.
struct iso_sizing {
    std::uint64_t directory_reserve = 0;
    bool needs_level_3 = false;  // some file has 4 GiB or more: build with -iso-level 3
};

// Replaces each unit's size by an upper bound of the space it takes in such an image (files in
// whole 2048-byte sectors, their directory and name records in both trees, Rock Ridge entries,
// and the directories above it that the unit needs), for exactly the names the path lists put
// on the disc (contents, from the scan's walk). Every directory is charged in full to every
// unit below it, so the bound holds for any placement. Sums saturate.
void apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents);

// How the units will be ordered before the sequential fill puts them on media.
enum class iso_placement {
    any_order,  // any order at all (the global packing)
    batched,    // collection order, each batch of at most MAX_BATCH_FILES consecutive units
                // shuffled within itself (the batch search; the collection order itself)
};

// As above, but directories needed by several units are shared: kept once per medium in the
// returned reserve, or (batched, when their units are consecutive) shared out among their units
// with a reserve for the two ends of a medium. The sizes and iso_capacity(bytes, sizing) together
// bound every medium's image for any order of the given placement.
iso_sizing apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents,
                           iso_placement placement);
// The same, and the costs of the fill (measure_iso_costs) from the one image tree.
iso_sizing apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents,
                           iso_placement placement, iso_costs& costs);

// A medium's capacity less the image's fixed overhead (system area, volume descriptors, path
// tables, root directories, padding); 0 when the medium is smaller than that.
std::uint64_t iso_capacity(std::uint64_t capacity);
// The same, less the sizing's directory reserve.
std::uint64_t iso_capacity(std::uint64_t capacity, const iso_sizing& sizing);
