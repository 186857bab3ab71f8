// Packing by kinds as choosing how many media get each filling of a medium: the linear relaxation
// (fractions allowed), whose duals value each kind of unit, and the integer problem over a given
// list of fillings.
#pragma once

#include <cstdint>
#include <vector>

#include "global/relaxation_fillings.hpp"
#include "global/search_budget.hpp"

struct master_lp_result {
    bool solved = false;         // false without an LP solver in the build, or when cut short
    double media = 0;            // the relaxation's optimum, a lower bound up to rounding
    std::vector<double> values;  // the dual value of one unit of each kind, all >= 0
};

// True when this build can solve the relaxation.
bool master_lp_available();

// Column generation: starts from the given fillings (they must hold every unit between them),
// adds the most valuable filling under the current duals until none is worth more than a medium.
// Gives up once it has spent step_limit steps of budget.
master_lp_result solve_master_lp(const std::vector<unit_kind>& kinds, std::uint64_t capacity,
                                 const std::vector<medium_pattern>& start, std::uint64_t step_limit,
                                 search_budget& budget);

// Integer search over the given fillings: how many media of capacity take each, at most media in
// all, so that they hold at least the count of every kind marked in needed and leave room_needed
// bytes free between them. Gives up after step_limit steps. On success counts holds the number of
// media for each filling.
bool cover_with_patterns(const std::vector<unit_kind>& kinds, const std::vector<char>& needed,
                         const std::vector<medium_pattern>& patterns, std::uint64_t media,
                         std::uint64_t capacity, std::uint64_t room_needed,
                         std::uint64_t step_limit, search_budget& budget,
                         std::vector<std::uint64_t>& counts);
