// The files every unit puts on a disc, as the scans' own walks met them: each file's size and
// modification time, the files inside folder units, and each file's place on a disc. What the
// catalogue and the discs' indexes are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "scan/source_item.hpp"
#include "walk/walk_visitor.hpp"

// A time no walk read: a listed unit that no walk met.
constexpr std::int64_t unknown_time = std::numeric_limits<std::int64_t>::min();

// A unit as the scan met it: its own bytes and time (a folder unit's: its folder's time).
struct unit_fact {
    std::uint64_t size = 0;
    std::int64_t modified = unknown_time;
};

// A file inside a folder unit. Its path is the whole path the walk met, the unit's path first.
struct inside_file {
    std::size_t unit = 0;
    stored_path path;
    std::uint64_t size = 0;
    std::int64_t modified = unknown_time;
};

// Where a folder value's units begin, and the name their places start with: the folder's own
// name as resolved (none for "/").
struct source_root {
    std::size_t first_unit = 0;
    std::string name;
};

struct unit_files {
    std::vector<unit_fact> units;     // per unit
    std::vector<bool> folder_units;   // per unit: a folder, whose files are in inside
    std::vector<inside_file> inside;  // in walk order, so by unit
    std::vector<source_root> roots;   // per folder value, in collection order
    std::size_t listed_start = 0;     // the first unit of the unit list (the scans set it)
};

// The last name of the folder as resolved, links and "." or ".." followed (empty for "/"); a
// folder that cannot be resolved ends the run.
std::string resolved_folder_name(const std::string& folder);

// The scans call these as they form units, in collection order.
void record_source_root(unit_files& files, std::size_t first_unit, const std::string& folder);
void record_unit(unit_files& files, const walk_entry& entry);
void record_inside(unit_files& files, std::size_t unit, const walk_entry& entry);
void record_listed_unit(unit_files& files, std::uint64_t size, std::int64_t modified,
                        bool is_folder);

// Keeps the units whose keep entry is true, in their order, as units are left out of a run.
void keep_unit_files(unit_files& files, const std::vector<bool>& keep);

// Per unit u, its inside files are files.inside[starts[u]] up to files.inside[starts[u + 1]];
// empty when there are none at all.
std::vector<std::size_t> inside_starts(const unit_files& files);

// A listed path's place on a disc: its names without empty and "." ones, joined by "/". Empty
// when it gives no name or climbs with "..": such a path has no place on a disc.
std::string listed_place(std::string_view path);

// One file that a unit puts on a disc: where, from where, its bytes and time.
struct unit_file_view {
    std::string_view place;   // on the disc
    std::string_view source;  // as the walk met it (a listed unit: as listed)
    std::uint64_t size = 0;
    std::int64_t modified = unknown_time;
};

// Goes over the files of unit, in walk order (a file unit: itself; a folder unit: each file
// inside it), calling visit(const unit_file_view&). place is a buffer the visit may read until it
// returns. A folder unit without files visits nothing.
template <typename Visit>
void for_each_unit_file(const std::vector<SourceItem>& units, const unit_files& files,
                        const std::vector<std::size_t>& starts, std::size_t unit,
                        std::string& place, Visit&& visit);

// The unit's place on a disc, into place (emptied first).
void unit_place(const std::vector<SourceItem>& units, const unit_files& files, std::size_t unit,
                std::string& place);

template <typename Visit>
void for_each_unit_file(const std::vector<SourceItem>& units, const unit_files& files,
                        const std::vector<std::size_t>& starts, std::size_t unit,
                        std::string& place, Visit&& visit) {
    unit_place(units, files, unit, place);
    const unit_fact& fact = files.units[unit];
    if (!files.folder_units[unit]) {
        visit(unit_file_view{place, units[unit].path, fact.size, fact.modified});
        return;
    }
    if (starts.empty()) return;
    const std::size_t own = place.size();
    const std::size_t unit_path = units[unit].path.size();
    for (std::size_t k = starts[unit]; k < starts[unit + 1]; ++k) {
        const inside_file& file = files.inside[k];
        place.resize(own);
        const std::string_view below = file.path.view().substr(unit_path);
        // A listed folder given with a "/" at its end: the walk's paths have no "/" after it.
        if (below.empty() || below.front() != '/') place += '/';
        place.append(below);
        visit(unit_file_view{place, file.path, file.size, file.modified});
    }
    place.resize(own);
}
