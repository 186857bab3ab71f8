// Disc-true unit sizes and medium capacities for ISO 9660 images with Joliet and Rock Ridge.
#pragma once

#include <cstdint>
#include <vector>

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

// Bytes of directory records in a directory's extents: its ISO tree, Joliet tree and Rock
// Ridge continuation area.
struct iso_extent_bytes {
    std::uint64_t iso = 0, joliet = 0, continuation = 0;
};

// A directory that several units need (or the root): an image holds it once, whatever number
// of their units it holds, and its extents grow with the records of the entries present.
struct iso_folder {
    std::size_t parent = 0;   // folder number of its parent (the root: 0, itself)
    iso_extent_bytes record;  // its own records in the parent
    std::uint64_t longest_iso = 0, longest_joliet = 0, longest_continuation = 0;
    std::uint64_t fixed = 0;  // its path-table entries
    std::uint64_t full = 0;   // its cost with every entry present
    std::size_t units = 0;    // units that need it
    bool root = false;
};

// The bytes a folder takes in an image whose entries in it have children's records: whole
// sectors of its extents, bounded for any order of the records.
std::uint64_t folder_image_cost(const iso_folder& folder, const iso_extent_bytes& children);

// What the units of such an image cost, apart: each unit's own space (its files' data and the
// directories only it needs, whole), its top record in the shared folder that holds it, and
// the shared folders it needs. folders[0] is the root.
struct iso_costs {
    std::vector<std::uint64_t> own;                      // per unit
    std::vector<iso_folder> folders;                     // shared directories
    std::vector<std::vector<std::size_t>> unit_folders;  // per unit, shared ones it needs
    std::vector<std::size_t> unit_parent;                // per unit, the folder holding its top
                                                         // record (none when it adds nothing)
    std::vector<iso_extent_bytes> unit_record;           // per unit, that record
    std::vector<std::uint64_t> estimate;  // per unit, with its share of every shared folder
    bool needs_level_3 = false;
};
iso_costs measure_iso_costs(const std::vector<SourceItem>& units, const disc_contents& contents);

// A medium's capacity less the image's fixed overhead (system area, volume descriptors, path
// tables, root directories, padding); 0 when the medium is smaller than that.
std::uint64_t iso_capacity(std::uint64_t capacity);
// The same, less the sizing's directory reserve.
std::uint64_t iso_capacity(std::uint64_t capacity, const iso_sizing& sizing);
