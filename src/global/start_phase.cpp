// The quick starts and the bounds of a global search.
#include "global/start_phase.hpp"

#include <utility>

#include "global/search_workers.hpp"
#include "global/start_heuristics.hpp"

namespace {

// Minimum bin slack: the depth-first search per medium.
constexpr std::uint64_t bin_slack_steps_per_medium = 1000;

}  // namespace

void split_units(global_search& g) {
    for (std::size_t i = 0; i < g.sizes.size(); ++i) {
        const std::uint64_t s = g.sizes[i];
        if (s == 0) {
            g.zero_units.push_back(i);
            continue;
        }
        g.units.push_back(i);
        g.unit_sizes.push_back(s);
    }
}

void quick_starts(global_search& g) {
    // The starts share one sorting of the units, by size with the size beside each position (one
    // look-up per unit rather than two per comparison); the bounds take the sizes in that order.
    std::vector<std::pair<std::uint64_t, std::size_t>> keyed;
    keyed.reserve(g.units.size());
    for (const std::size_t u : g.units) keyed.push_back({g.sizes[u], u});
    sort_side_by_side(
        keyed,
        [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        },
        g.workers);
    std::vector<std::size_t> units(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        units[i] = keyed[i].second;
        g.unit_sizes[i] = keyed[i].first;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>>().swap(keyed);  // its memory back now
    g.best() = evaluate_candidate(first_fit_in_order(units, g.unit_sizes, g.capacity), g.keeper);
    packing bfd_layout;
    if (!g.budget.expired() &&
        best_fit_decreasing(units, g.sizes, g.capacity, g.budget, bfd_layout)) {
        incumbent bfd = evaluate_candidate(std::move(bfd_layout), g.keeper);
        if (better(bfd.fill, g.best().fill)) {
            g.best() = std::move(bfd);
            g.keeper.best_by = layout_heuristic::best_fit_decreasing;
        }
    }
    g.units = std::move(units);  // the same units, largest first, in place of a second list
}

void bounds_and_bin_slack(global_search& g) {
    // With no nonzero unit the fill still counts medium 1, so that is the bound as well.
    if (g.units.empty()) {
        g.lower = g.media();
    } else {
        const media_bound bound = strongest_media_bound(g.unit_sizes, g.capacity, g.media());
        g.lower = bound.media;
        g.lower_by = bound.source;
    }
    g.say(L"lower bound: " + std::to_wstring(g.lower) + L" media");
    g.say(layout_line(g.best().fill, g.keeper.best_by));
    if (g.media_settled() || g.budget.expired()) return;
    // Kept only where the media count is still open: on a long list it is a second copy.
    g.quick = g.best();
    packing layout;
    if (minimum_bin_slack(g.units, g.sizes, g.capacity, bin_slack_steps_per_medium, g.budget,
                          layout)) {
        g.offer(std::move(layout), layout_heuristic::minimum_bin_slack);
    }
}
