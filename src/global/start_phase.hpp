// The first phases of a global search: the units split from the zero-size ones, the quick starts
// (first-fit and best-fit decreasing over one sorting), the bounds and minimum bin slack.
#pragma once

#include "global/search_state.hpp"

// The nonzero units and their sizes, the zero-size units apart, in position order.
void split_units(global_search& g);

// Phase 1, quick starts: the units sorted largest first (ties by position), first-fit and
// best-fit decreasing, the better one the incumbent.
void quick_starts(global_search& g);

// Phase 2, bounds; then minimum bin slack when the quick starts miss the bound.
void bounds_and_bin_slack(global_search& g);
