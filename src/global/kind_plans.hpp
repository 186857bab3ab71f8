// The media of a packing as kinds for the exact search (the first, the middle ones, a last one
// of its own capacity), and the search's media put back in a packing's order.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "global/exact_completion.hpp"
#include "global/packing.hpp"

enum class medium_role { first, middle, last, any };

struct kind_plan {
    std::vector<medium_kind> kinds;
    std::vector<medium_role> roles;
};

// media media in all: the first, the middle ones, and (when with_last) a last one that may hold
// at most last_capacity.
kind_plan plan_kinds(const media_capacity& capacity, std::uint64_t media, bool with_last,
                     std::uint64_t last_capacity);

// The media found, medium 1 first (possibly empty) and the last kind's at the end.
packing assemble(const kind_plan& plan, completion_result& found);
