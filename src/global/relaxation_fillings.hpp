// What one medium can hold, counted by unit size: the most valuable fillings under given values
// per size, and every filling worth at least a threshold. Kinds valued at 0 take no part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "global/search_budget.hpp"

// Units of one size and how many of them there are.
struct unit_kind {
    std::uint64_t size = 0;
    std::uint64_t count = 0;
};

// One way to fill a medium: (kind index, count) pairs, kinds in ascending order.
struct medium_pattern {
    std::vector<std::pair<std::size_t, std::uint64_t>> takes;
    double value = 0;  // the sum of the values of its units
};

// Up to count of the most valuable fillings within capacity (value per unit of each kind in
// values, all >= 0), each worth more than floor, best first: by a depth-first search bounded by
// the fractional filling. When the capacity is small the search gets 100,000 nodes; cut
// short, it returns what it found, or when that is nothing, a table over the loads gives the best
// filling of each of the most valuable loads. So the list is empty only when no filling is worth
// more than floor. Stops early when budget runs out, with what it found so far.
std::vector<medium_pattern> most_valuable_patterns(const std::vector<unit_kind>& kinds,
                                                   const std::vector<double>& values,
                                                   std::uint64_t capacity, std::size_t count,
                                                   double floor, search_budget& budget);

// Every filling within capacity whose value is at least threshold (threshold > 0), up to limit of
// them; complete is set false when the limit or the budget cut the list short.
std::vector<medium_pattern> patterns_worth(const std::vector<unit_kind>& kinds,
                                           const std::vector<double>& values,
                                           std::uint64_t capacity, double threshold,
                                           std::size_t limit, search_budget& budget,
                                           bool& complete);
