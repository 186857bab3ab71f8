// What the units of an ISO 9660 image cost apart, and the shared folders they pay once per
// medium: the model of the fill that settles a layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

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

// Numbers listed per unit, every unit's in one vector: unit u's are items[start[u]] up to
// items[start[u + 1]].
struct unit_lists {
    struct range {
        const std::uint32_t* first;
        const std::uint32_t* last;
        const std::uint32_t* begin() const { return first; }
        const std::uint32_t* end() const { return last; }
    };
    std::vector<std::uint32_t> start{0};
    std::vector<std::uint32_t> items;

    range of(std::size_t unit) const {
        return {items.data() + start[unit], items.data() + start[unit + 1]};
    }
    // Ends the list of the unit whose items were added last.
    void close_unit() { start.push_back(static_cast<std::uint32_t>(items.size())); }
};

constexpr std::uint32_t no_folder = static_cast<std::uint32_t>(-1);

// A unit's top record in its folder's extents, as iso_extent_bytes holds it.
struct unit_record_bytes {
    std::uint32_t iso = 0, joliet = 0, continuation = 0;
    iso_extent_bytes bytes() const { return {iso, joliet, continuation}; }
};

// What the units of such an image cost, apart: each unit's own space (its files' data and the
// directories only it needs, whole), its top record in the shared folder that holds it, and
// the shared folders it needs. folders[0] is the root. Data that names in several units lead to
// (hard links, links to one file) is apart too: an image stores it once.
struct iso_costs {
    std::vector<std::uint64_t> own;   // per unit
    std::vector<iso_folder> folders;  // shared directories
    unit_lists unit_folders;          // per unit, the shared ones it needs
    // Per unit, the folder holding its top record (no_folder when it adds nothing), and that
    // record: a record's bytes are few, so they are kept in 32 bits.
    std::vector<std::uint32_t> unit_parent;
    std::vector<unit_record_bytes> unit_record;
    std::vector<std::uint64_t> shared_data;  // data several units hold, in whole sectors
    unit_lists unit_data;                    // per unit, the shared data it holds
    bool needs_level_3 = false;
};
iso_costs measure_iso_costs(const std::vector<SourceItem>& units, const disc_contents& contents);
// Gives back the memory of everything but needs_level_3, once the fill is done with the costs.
void release_fill_costs(iso_costs& costs);

namespace iso_bounds {
struct image_tree;
}
// The same on a priced image tree (iso_bounds::price_tree), whose files need level_3.
iso_costs measure_iso_costs(const iso_bounds::image_tree& tree, bool level_3);
