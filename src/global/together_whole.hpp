// --together by the global search itself: every folder that fits a medium packed as one item, a
// larger one in the fewest pieces that fit a medium, so only the folders that cannot stay whole are
// spread, each over few media.
#pragma once

#include "global/packing.hpp"
#include "global/together_problem.hpp"

// The search's packing of those items within time_limit_seconds, as a packing of the units (those
// of size 0 left out) when it needs no more than problem.media media; false otherwise.
bool pack_whole_folders(const together_problem& problem, double time_limit_seconds, packing& p);
