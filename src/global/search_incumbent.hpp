// The best layout of a global search and the one place where a heuristic's result replaces it,
// tagged with the heuristic that found it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "global/global_pack.hpp"
#include "global/packing.hpp"

struct incumbent {
    packing layout;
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

// A candidate's normalized form and fill.
incumbent evaluate_candidate(packing layout, const incumbent_keeper& keeper);

// Makes an evaluated candidate the best when it is better, says so on the progress line and
// records heuristic and step count. Returns whether it was taken.
bool offer_evaluated(incumbent_keeper& keeper, incumbent candidate, layout_heuristic by,
                     std::uint64_t step);

// evaluate_candidate then offer_evaluated.
bool offer_layout(incumbent_keeper& keeper, packing layout, layout_heuristic by,
                  std::uint64_t step);

// "layout: N media, F bytes free on the last (how)".
std::wstring layout_line(const fill_order& f, layout_heuristic by);
