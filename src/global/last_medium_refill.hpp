// The last medium's search by re-filling: with the media count fixed, each earlier medium in turn
// takes the fullest subset of its units and the last medium's, the rest going to the last.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// p must be normalized (its last medium the highest-numbered). Passes over media 1..m-1 while a
// pass lightens the last medium, within allowance steps of budget (each subset search at most
// subset_nodes of them). Returns whether the last medium got lighter; p is then normalized.
bool refill_before_last(packing& p, const std::vector<std::uint64_t>& sizes,
                        const media_capacity& capacity, search_budget& budget,
                        std::uint64_t allowance, std::uint64_t subset_nodes);
