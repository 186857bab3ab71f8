// Quick packings to start from: first-fit and best-fit decreasing, the first medium sized apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// units: positions in sizes of the nonzero units to pack, each size <= capacity.others. Units go in
// order of non-increasing size (ties by position); medium 1 exists from the start.
packing first_fit_decreasing(const std::vector<std::size_t>& units,
                             const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity);
// The same over units already in that order, with unit_sizes[k] the size of units[k]: the sizes
// are read in turn rather than looked up.
packing first_fit_in_order(const std::vector<std::size_t>& units,
                           const std::vector<std::uint64_t>& unit_sizes,
                           const media_capacity& capacity);
// The same packing as the fill order evaluate_candidate makes of it (normalized, zero_units first),
// made without a list per medium.
fill_order first_fit_fill(const std::vector<std::size_t>& units,
                          const std::vector<std::uint64_t>& unit_sizes,
                          const std::vector<std::size_t>& zero_units,
                          const media_capacity& capacity);
// Best-fit decreasing gives up (false, p unfinished) when the clock runs out before it is done:
// on a long list it costs several times first-fit's time.
bool best_fit_decreasing(const std::vector<std::size_t>& units,
                         const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                         search_budget& budget, packing& p);

// Minimum bin slack: media are filled one at a time, each (after medium 1) around the largest unit
// left, with the subset of the units left that fills it most, found by a depth-first search of
// at most search_steps steps per medium, each charged to budget. False (p unfinished) when the
// budget ran out first.
bool minimum_bin_slack(const std::vector<std::size_t>& units,
                       const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                       std::uint64_t search_steps, search_budget& budget, packing& p);

// Media filled in turn, each with the subset of the units left that fills it most (at most
// search_steps steps of search per medium, charged to budget); with open_with_largest every medium
// after the first is opened with the largest unit left, as minimum bin slack does. False (p
// unfinished) when the budget ran out first.
bool fill_in_turn(const std::vector<std::size_t>& units, const std::vector<std::uint64_t>& sizes,
                  const media_capacity& capacity, std::uint64_t search_steps,
                  bool open_with_largest, search_budget& budget, packing& p);
