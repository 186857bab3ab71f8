// Kinds of media for the exact search, and its media back in the order of a packing.
#include "global/kind_plans.hpp"

#include <utility>

// Turns a media count into groups of equal capacity that a search can fill, and turns the groups
// it filled back into one packing. Kinds and roles are pushed in pairs, so index k means the same
// group in both functions.
kind_plan plan_kinds(const media_capacity& capacity, std::uint64_t media, bool with_last,
                     std::uint64_t last_capacity) {
    kind_plan plan;
    // Needs media of at least 1, or 2 with a last one, or the subtraction wraps. Five media with a
    // last one leave 3 here: one kind of 4 when capacities are equal, otherwise 1 and 3.
    const std::uint64_t rest = media - 1 - (with_last ? 1 : 0);
    if (capacity.first == capacity.others) {
        plan.kinds.push_back({capacity.others, rest + 1});
        plan.roles.push_back(medium_role::any);
    } else {
        plan.kinds.push_back({capacity.first, 1});
        plan.roles.push_back(medium_role::first);
        if (rest > 0) {
            plan.kinds.push_back({capacity.others, rest});
            plan.roles.push_back(medium_role::middle);
        }
    }
    if (with_last) {
        plan.kinds.push_back({last_capacity, 1});
        plan.roles.push_back(medium_role::last);
    }
    return plan;
}

packing assemble(const kind_plan& plan, completion_result& found) {
    packing p;
    p.media.emplace_back();  // medium 1, possibly left empty
    bool first_taken = false;
    std::vector<std::vector<std::size_t>> tail;
    for (std::size_t k = 0; k < plan.kinds.size(); ++k) {
        for (auto& m : found.media_of_kind[k]) {
            const medium_role role = plan.roles[k];
            // With equal capacities, whichever medium comes first becomes medium 1. The unit lists
            // are moved out of found.
            if ((role == medium_role::first || role == medium_role::any) && !first_taken) {
                p.media[0] = std::move(m);
                first_taken = true;
            } else if (role == medium_role::last) {
                tail.push_back(std::move(m));
            } else {
                p.media.push_back(std::move(m));
            }
        }
    }
    for (auto& m : tail) p.media.push_back(std::move(m));
    return p;
}
