// --together: among layouts with the global search's media count that cut at most one folder at
// each boundary, one that spreads the fewest folders over more than one medium, then leaves the
// most free space on the last medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "global/packing.hpp"

struct together_result {
    std::vector<std::size_t> order;  // positions in sizes; its sequential fill is the layout
    std::uint64_t media = 0;
    std::uint64_t last_free = 0;
    std::size_t spread = 0;           // folders whose units lie on more than one medium
    std::size_t cuts = 0;             // for each folder, the media it lies on less one
    std::size_t folders = 0;          // folders that hold a unit
    std::size_t searched_spread = 0;  // the same of the search's layout
};

// The folders whose units the sequential fill of order puts on more than one medium. folder_of
// gives each unit's folder, numbered from 0.
std::size_t spread_folders(const std::vector<std::size_t>& order,
                           const std::vector<std::uint64_t>& sizes,
                           const std::vector<std::size_t>& folder_of,
                           const media_capacity& capacity);

// Starts from searched, the global search's layout (every size <= capacity.others), and keeps the
// best of it and of the layouts it builds: fewer media, then at most one folder cut at each
// boundary (cuts: the media each folder lies on less one), then fewer folders spread over more
// than one medium, then more free space on the last. Layouts are built for searched's media count:
// the global search over whole folders (a folder larger than a medium by its units), within
// time_limit_seconds; where that spreads more than those larger folders, the media filled in turn
// by whole folders, cutting one folder at a boundary where the room left asks for it, with several
// allowances for the room left uncut; on a few units, the fewest folders spread found exactly.
// progress, when not empty, receives the verbose lines.
together_result keep_folders_together(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<std::size_t>& folder_of,
                                      const media_capacity& capacity, const fill_order& searched,
                                      double time_limit_seconds,
                                      const std::function<void(const std::wstring&)>& progress);
