// Tabu search for one medium fewer by small exchanges alone: quick rounds, many of them.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// Same contract as remove_one_medium: p must be normalized; on success p holds one medium fewer
// (not normalized) and true is returned, otherwise p is unchanged. Each round makes the exchange
// of at most two units each way between one medium and the pool that shrinks the pool most (or
// grows it least), ties broken by a generator seeded with seed; recent moves cannot be undone
// for a few rounds. At most round_limit rounds, so the same input and seed give the same result.
bool remove_one_medium_by_swaps(packing& p, const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity, search_budget& budget,
                                std::uint64_t round_limit, std::uint64_t seed);
