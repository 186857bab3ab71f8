// Media filled in turn with whole folders, and where a medium's room calls for it, with part of one
// folder that the next medium then opens with: at most one folder across each boundary.
#pragma once

#include <cstdint>

#include "global/packing.hpp"
#include "global/together_problem.hpp"

// Fills problem.media media in turn: each opens with the rest of the folder cut at the boundary
// before it (if any), then takes the fullest choice of whole folders; the room left is wasted while
// the waste so far stays within allowance bytes, and otherwise filled with the fullest choice of
// one folder's units (a folder that fits no medium first), which the next medium opens with. The
// last medium takes what is left. False when that does not fit. Units of size 0 are left out of p.
bool fill_folders_in_turn(const together_problem& problem, std::uint64_t allowance, packing& p);
