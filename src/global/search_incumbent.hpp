// The best layout of a global search and the one place where a heuristic's result replaces it,
// tagged with the heuristic that found it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "global/packing.hpp"

// The heuristic that found a layout.
enum class layout_heuristic {
    first_fit_decreasing,
    best_fit_decreasing,
    minimum_bin_slack,
    exact_search,        // the decision search for a media count
    exchanges,           // the pool search by exchanges alone
    refilling,           // the pool search with re-filling
    repacking,           // the exact search over the roomiest media
    relaxation,          // the integer search over the relaxation's fillings
    relaxation_dive,     // the dive on the relaxation
    fullest_in_turn,     // each medium as full as it can be in turn, the rest on the last
    last_medium_moves,   // moves and swaps out of the last medium
    last_medium_refill,  // earlier media re-filled from their units and the last medium's
    last_medium_exact,   // the decision search for a lighter last medium
    lightest_set_last,   // the lightest set the count bound allows on the last, the rest before it
};

// Short names for reports: "first-fit decreasing", "exchanges", ...
const char* heuristic_name(layout_heuristic h);

// A layout as the order its sequential fill replays: the packing itself is made again from it
// where a search starts from it (replay_packing), so a long list holds no list per medium.
struct incumbent {
    fill_order fill;
};

// Fewer media, then more free space on the last.
bool better(const fill_order& a, const fill_order& b);

// The incumbent of one search with what it needs to judge a candidate.
struct incumbent_keeper {
    const std::vector<std::uint64_t>& sizes;
    const media_capacity& capacity;
    const std::vector<std::size_t>& zero_units;
    const std::function<void(const std::wstring&)>& say;
    incumbent best;
    layout_heuristic best_by = layout_heuristic::first_fit_decreasing;
    std::uint64_t best_at_step = 0;  // the budget's step count when best was last replaced
};

// A candidate's normalized form, as its fill.
incumbent evaluate_candidate(packing layout, const incumbent_keeper& keeper);

// The normalized packing of an incumbent, made again from its order.
packing layout_of(const incumbent& c, const incumbent_keeper& keeper);

// Makes an evaluated candidate the best when it is better, says so on the progress line and
// records heuristic and step count. Returns whether it was taken.
bool offer_evaluated(incumbent_keeper& keeper, incumbent candidate, layout_heuristic by,
                     std::uint64_t step);

// evaluate_candidate then offer_evaluated.
bool offer_layout(incumbent_keeper& keeper, packing layout, layout_heuristic by,
                  std::uint64_t step);

// "layout: N media, F bytes free on the last (how)".
std::wstring layout_line(const fill_order& f, layout_heuristic by);
