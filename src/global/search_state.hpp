// What the phases of one global search share: the units, the budget, the incumbent, the lower
// bound and the effort rule. A search may run inside another (the last medium's search packs the
// units it leaves into the media before it), sharing its budget and its units' sizes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "global/lower_bounds.hpp"
#include "global/search_budget.hpp"
#include "global/search_incumbent.hpp"

// The effort rule: a phase gives up once the search has gone without progress (a better layout
// or a higher bound) for as many steps as it had spent when it last made some, and at least the
// phase's floor. A medium fewer is worth more than bytes on the last, so its floor is higher.
constexpr std::uint64_t effort_floor_media_steps = std::uint64_t(1) << 27;
constexpr std::uint64_t effort_floor_last_steps = std::uint64_t(1) << 23;
// A longer time limit buys more effort: each floor is taken once per this many seconds of the
// limit (at least once), so the effort rule still ends a search well within its limit on a
// loaded machine.
constexpr double effort_floor_seconds = 4;

struct global_search {
    const std::vector<std::uint64_t>& sizes;
    media_capacity capacity;
    // The nonzero units (from the quick starts on, largest first, ties by position) and the rest.
    std::vector<std::size_t> units, zero_units;
    std::vector<std::uint64_t> unit_sizes;  // their sizes, in the order of units
    search_budget& budget;
    std::function<void(const std::wstring&)> say;
    incumbent_keeper keeper;
    // A second line of descent that starts from the quick start whatever replaces it: the
    // layouts the other heuristics find are often tight in a way that the local search cannot
    // undo, while from first-fit it walks down to the optimum.
    incumbent quick;
    std::uint64_t lower = 0;
    media_bound_source lower_by = media_bound_source::volume;
    // The bounds on the sorted sizes when the quick starts took them beside first-fit.
    std::optional<media_bound> start_bound;
    std::uint64_t bound_raised_at = 0;  // the step count when lower last rose
    bool gave_up = false;               // the effort rule ended a phase
    double effort_scale = 1;            // how many times each floor of the effort rule counts
    unsigned workers = 1;               // threads for the jobs that run side by side
    // The media count's floor of the effort rule (before scaling).
    std::uint64_t media_floor = effort_floor_media_steps;
    // For a search inside another: the step count when it began (the effort rule counts from
    // there), the media count that is enough (the media count phase stops there, proven or not),
    // and the step count past which it gets no effort at all.
    std::uint64_t began_at = 0;
    std::uint64_t enough_media = 0;
    std::uint64_t effort_cap = UINT64_MAX;

    global_search(const std::vector<std::uint64_t>& all, const media_capacity& media_bytes,
                  search_budget& shared, double effort_seconds,
                  const std::function<void(const std::wstring&)>& progress);
    incumbent& best() { return keeper.best; }
    std::uint64_t media() const { return keeper.best.fill.media; }
    // The media count the media count phase aims at: the lower bound, or what is enough.
    std::uint64_t media_goal() const { return std::max(lower, enough_media); }
    // Whether the media count phase is done: at its aim, or shown unable to reach what is enough.
    bool media_settled() const {
        return media() <= media_goal() || (enough_media > 0 && lower > enough_media);
    }
    bool offer(packing layout, layout_heuristic by);
    void raise_bound(std::uint64_t to, media_bound_source by);
    // Steps the effort rule still allows, 0 once it judges further search hopeless.
    // With scaled false, as for the shortest limits.
    std::uint64_t effort_left(std::uint64_t unscaled_floor, bool scaled = true) const;
    bool effort_spent(std::uint64_t floor);
};
