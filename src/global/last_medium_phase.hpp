// Phase 4 of a global search, the last medium: with the media count proven, as much free space
// on the last medium as the searches find within the effort rule.
#pragma once

#include <cstddef>
#include <cstdint>

#include "global/search_state.hpp"

// Runs the last medium's searches on g (media count proven, at least two media). Returns whether
// the last medium's free space is proven maximal.
bool last_medium(global_search& g);

// How far the search of the lightest set for the last medium goes: the sets it looks at and
// those it tries (packs the rest for).
struct lightest_set_limits {
    std::size_t looked_at = 256;
    std::size_t tried = 16;
};

// Where the count bound puts at least two units on the last medium (the media before it cannot
// take them all by count): sets of at least that many units are tried as the last medium,
// lightest first, each with the rest packed into the media before it by the media count's
// phases, until one packs (the lightest set that does), none is lighter than the last medium or
// least_load, or the allowance (the last medium's floor of the effort rule) is spent.
void lightest_set_last(global_search& g, std::uint64_t least_load,
                       const lightest_set_limits& limits = {});
