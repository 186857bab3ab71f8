// Local search for the second aim: with the media count fixed, move or swap units out of the last
// medium into earlier ones while that lightens it.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// p must be normalized (its last medium is the highest-numbered). Each round applies the single
// move or swap that lightens the last medium most (the first such when several tie), until none
// does or the budget runs out. Returns whether the last medium got lighter.
bool lighten_last_medium(packing& p, const std::vector<std::uint64_t>& sizes,
                         const media_capacity& capacity, search_budget& budget);
