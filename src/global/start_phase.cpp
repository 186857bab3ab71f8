// The quick starts and the bounds of a global search.
#include "global/start_phase.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "global/start_heuristics.hpp"

namespace {

// Minimum bin slack: the depth-first search per medium.
constexpr std::uint64_t bin_slack_steps_per_medium = 1000;
// From this many units on, the bounds are taken beside first-fit decreasing on a second thread.
constexpr std::size_t bounds_beside_units = 100000;

// Whether the bounds can go beside first-fit: they read the sorted sizes alone, and first-fit's
// media count only where the first medium is the larger.
bool bounds_beside_first_fit(const global_search& g) {
    return g.unit_sizes.size() >= bounds_beside_units && g.workers > 1 &&
           g.capacity.first <= g.capacity.others;
}

// A thread joined however its scope ends.
struct joined_thread {
    std::thread thread;
    joined_thread() = default;
    joined_thread(const joined_thread&) = delete;
    joined_thread& operator=(const joined_thread&) = delete;
    ~joined_thread() {
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

void sort_units(global_search& g) {
    // The starts share one sorting of the units, with the size beside each position (one
    // look-up per unit rather than two per comparison); the bounds take the sizes in that order.
    split_largest_first(g.sizes, g.workers, g.unit_sizes, g.units, g.zero_units);
}

void quick_starts(global_search& g) {
    {
        // First-fit on this thread: its lists then come from the allocator's memory this thread
        // uses later, which a second thread's would not give back to it. The bounds allocate
        // nothing.
        joined_thread bounds;
        if (bounds_beside_first_fit(g)) {
            try {
                bounds.thread = std::thread(
                    [&g] { g.start_bound = strongest_media_bound(g.unit_sizes, g.capacity, 0); });
            } catch (const std::system_error&) {
                // No thread to be had: the bounds follow first-fit, as on one worker.
            }
        }
        g.best() = {first_fit_fill(g.units, g.unit_sizes, g.zero_units, g.capacity)};
    }
    packing bfd_layout;
    if (!g.budget.expired() &&
        best_fit_decreasing(g.units, g.sizes, g.capacity, g.budget, bfd_layout)) {
        incumbent bfd = evaluate_candidate(std::move(bfd_layout), g.keeper);
        if (better(bfd.fill, g.best().fill)) {
            g.best() = std::move(bfd);
            g.keeper.best_by = layout_heuristic::best_fit_decreasing;
        }
    }
}

void bounds_and_bin_slack(global_search& g) {
    // With no nonzero unit the fill still counts medium 1, so that is the bound as well.
    if (g.units.empty()) {
        g.lower = g.media();
    } else {
        const media_bound bound = g.start_bound
                                      ? *g.start_bound
                                      : strongest_media_bound(g.unit_sizes, g.capacity, g.media());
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
