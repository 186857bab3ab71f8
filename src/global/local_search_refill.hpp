// Local search for one medium fewer: empty the lightest media into a pool and swap units between
// the pool and the media until the pool is gone or fits one medium.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// p must be normalized. On success p holds one medium fewer (not normalized) and true is
// returned; otherwise p is unchanged. Each round makes the swap that shrinks the pool most (or
// grows it least, moves back being barred for a while; when stuck, re-fills a medium from its
// units and the pool as full as it can), ties broken by a generator seeded with
// seed; at most step_limit rounds, so the same input and seed give the same result.
bool remove_one_medium(packing& p, const std::vector<std::uint64_t>& sizes,
                       const media_capacity& capacity, search_budget& budget,
                       std::uint64_t step_limit, std::uint64_t seed);
