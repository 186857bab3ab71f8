// The first phases of a global search: the units split from the zero-size ones, the quick starts
// (first-fit and best-fit decreasing over one sorting), the bounds and minimum bin slack.
#pragma once

#include <vector>

#include "global/search_state.hpp"
#include "global/size_order.hpp"

// The zero-size units into g.zero_units, the others into g.units and their sizes into
// g.unit_sizes, sorted largest first, ties by position.
void sort_units(global_search& g);

// Phase 1, quick starts over g.units and g.unit_sizes (nonzero, sorted as sort_units does):
// first-fit and best-fit decreasing, the better one the incumbent.
void quick_starts(global_search& g);

// Phase 2, bounds; then minimum bin slack when the quick starts miss the bound.
void bounds_and_bin_slack(global_search& g);
