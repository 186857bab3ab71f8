// --together by the global search itself: every folder that fits a medium packed as one item, a
// larger one in the fewest pieces that fit a medium (or, where those do not do, unit by unit), so
// only the folders that cannot stay whole are spread.
#pragma once

#include "global/packing.hpp"
#include "global/together_problem.hpp"

// The search's packing of those items within time_limit_seconds, as a packing of the units (those
// of size 0 left out) when it needs no more than problem.media media; false otherwise.
bool pack_whole_folders(const together_problem& problem, double time_limit_seconds, packing& p);

// The same with the units of each folder larger than a medium as items of their own: such a
// folder may then lie on many media as fillers, beyond one cut at each boundary, so it is the
// last resort. False also without such a folder.
bool pack_whole_folders_by_units(const together_problem& problem, double time_limit_seconds,
                                 packing& p);
