// Exact decision search: can these units be packed into the given media? Bin completion with
// dominance, over unit sizes grouped by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "global/search_budget.hpp"

// A kind of medium: its capacity and how many of them there are.
struct medium_kind {
    std::uint64_t capacity = 0;
    std::uint64_t count = 0;
};

enum class search_outcome { found, infeasible, stopped };

struct completion_result {
    search_outcome outcome = search_outcome::stopped;
    // When found: per kind (in the order given), the media of that kind that hold units, each
    // a list of positions in sizes. Media left empty are not listed.
    std::vector<std::vector<std::vector<std::size_t>>> media_of_kind;
};

// units: positions in sizes of nonzero units. Each step of work is charged to budget; when the
// time runs out or step_limit steps were spent, the outcome is stopped. The same input always
// walks the same path. A nonzero seed shuffles fillings that leave the same room (a restart with
// another seed then tries another path first).
completion_result pack_into_kinds(const std::vector<std::size_t>& units,
                                  const std::vector<std::uint64_t>& sizes,
                                  const std::vector<medium_kind>& kinds, search_budget& budget,
                                  std::uint64_t step_limit = UINT64_MAX, std::uint64_t seed = 0);
