// The image tree the size bounds are priced on: every unit's names below the shared folders it
// needs, each entry's bounded records and each directory's cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "iso/record_bounds.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

namespace iso_bounds {

constexpr std::size_t no_dir = static_cast<std::size_t>(-1);

struct dir_node {
    std::size_t parent = 0;
    std::string_view name;  // the contents node's
    std::uint64_t longest_iso = dot_record;
    std::uint64_t longest_joliet = iso_format::joliet_dot;
    bool has_continuation = false;
    std::uint64_t longest_continuation = 0;  // of one record's continuation, in this directory
    std::size_t unit_count = 0;              // units with something at or below this directory
    std::size_t last_unit = std::numeric_limits<std::size_t>::max();
    iso_record own_iso;  // its record in the parent
    std::uint64_t cost = 0;
};

struct file_node {
    std::uint32_t dir = 0;
    std::uint32_t unit = 0;
    // Data that other names may lead to as well (a link, hard links): its number in
    // image_tree::linked; no_data for data of this name alone.
    std::uint32_t data = 0;
    std::uint32_t iso_id = 0;  // its ISO identifier's length, bounded
    std::string_view name;     // the contents node's
    std::uint64_t size = 0;
};
constexpr std::uint32_t no_data = static_cast<std::uint32_t>(-1);

// Data that several names lead to: an image stores it once, however many of them it holds.
struct linked_data {
    std::uint64_t bytes = 0;  // in whole sectors
    std::size_t units = 0;    // units that hold a name of it
    std::size_t last_unit = no_dir;
};

// A range of directory numbers.
struct dir_range {
    const std::uint32_t* first;
    const std::uint32_t* last;
    const std::uint32_t* begin() const { return first; }
    const std::uint32_t* end() const { return last; }
    bool empty() const { return first == last; }
};

struct image_tree {
    std::vector<dir_node> dirs;  // dirs[0] is the root
    std::vector<file_node> files;
    // Per unit u, the directories it needs are unit_dir_list[unit_dir_start[u]] up to the next
    // unit's start: one list for every unit, nearest directory first.
    std::vector<std::uint32_t> unit_dir_start;
    std::vector<std::uint32_t> unit_dir_list;
    std::vector<linked_data> linked;

    std::size_t unit_count() const { return unit_dir_start.size() - 1; }
    dir_range unit_dirs(std::size_t unit) const {
        return {unit_dir_list.data() + unit_dir_start[unit],
                unit_dir_list.data() + unit_dir_start[unit + 1]};
    }
};

// The image the path lists give: every unit's own names (a unit written file by file keeps
// only folders with files), below the shared folders it needs.
image_tree collect_tree(const std::vector<SourceItem>& units, const disc_contents& contents);

// Fills every file's identifier bound, every directory's longest records, own record and cost,
// and level_3 (some file needs several extents); returns each unit's files' cost (data in whole
// sectors, data several names of a unit lead to once, and their records, charged by their
// directory's longest).
std::vector<std::uint64_t> price_tree(image_tree& tree, bool& level_3);

}  // namespace iso_bounds
