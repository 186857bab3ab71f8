// Diving on the linear relaxation: fix the most used filling of its solution, solve the rest
// again by column generation, and go on until every unit is placed or the relaxation shows the
// media count cannot be met; a few steps back at the top (a limited discrepancy search) when a
// dive fails.
#pragma once

#include <cstdint>
#include <vector>

#include "global/relaxation_fillings.hpp"
#include "global/search_budget.hpp"

// Looks for media fillings of the given capacity that hold exactly the count of every kind, at
// most media of them. start: fillings that hold every unit between them (for the first
// relaxation). seed orders fillings of equal use (0: the order in which they were found);
// first_try is the rank of the filling the first node tries first (0: the most used), so that
// dives with other ranks start down other branches. Gives up once it has spent step_limit steps of
// budget. On success fillings holds one entry per medium used.
bool dive_for_media(const std::vector<unit_kind>& kinds, std::uint64_t capacity,
                    std::uint64_t media, const std::vector<medium_pattern>& start,
                    std::uint64_t step_limit, std::uint64_t seed, std::size_t first_try,
                    search_budget& budget, std::vector<medium_pattern>& fillings);

// Frees the memory the LP solver keeps for the calling thread; for the end of a thread's work.
void release_dive_thread();
