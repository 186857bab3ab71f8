// The shared state of a global search: taking layouts, raising the bound, the effort rule.
#include "global/search_state.hpp"

#include <utility>

// Ties the incumbent, the bound and the step budget together: offer and raise_bound stamp progress
// with the step count, and effort_left and effort_spent measure from those stamps. The keeper
// refers to this object's own capacity, zero_units and say, so those members must be declared
// before it, and a copied search's keeper would still refer to the original.
global_search::global_search(const std::vector<std::uint64_t>& all,
                             const media_capacity& media_bytes, search_budget& shared,
                             double effort_seconds,
                             const std::function<void(const std::wstring&)>& progress)
    : sizes(all),
      capacity(media_bytes),
      budget(shared),
      say(progress),
      keeper{sizes, capacity, zero_units, say, {}, layout_heuristic::first_fit_decreasing, 0},
      effort_scale(std::max(1.0, effort_seconds / effort_floor_seconds)) {}

bool global_search::offer(packing layout, layout_heuristic by) {
    return offer_layout(keeper, std::move(layout), by, budget.steps());
}

void global_search::raise_bound(std::uint64_t to, media_bound_source by) {
    lower = to;
    lower_by = by;
    bound_raised_at = budget.steps();
}

std::uint64_t global_search::effort_left(std::uint64_t unscaled_floor, bool scaled) const {
    // Below 2^62 whatever the limit, so the sums below cannot overflow.
    const std::uint64_t floor = static_cast<std::uint64_t>(
        std::min(static_cast<double>(unscaled_floor) * (scaled ? effort_scale : 1.0), 0x1p62));
    const std::uint64_t progress = std::max({keeper.best_at_step, bound_raised_at, began_at});
    // With began_at 0 and a floor of 8,388,608, progress at step 1,000,000 allows 9,388,608 steps;
    // progress at 20,000,000 allows 40,000,000.
    const std::uint64_t allowed =
        std::min(progress + std::max(floor, progress - began_at), effort_cap);
    return budget.steps() < allowed ? allowed - budget.steps() : 0;
}

bool global_search::effort_spent(std::uint64_t floor) {
    // Nothing here clears gave_up, so later progress does not undo it.
    if (effort_left(floor) == 0) gave_up = true;
    return gave_up;
}
