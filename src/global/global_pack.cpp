// The global search as one portfolio in phases: quick starts, bounds, the media count, then the
// last medium. doc/global_search.md states the strategy.
#include "global/global_pack.hpp"

#include <algorithm>

#include "base/usable_cores.hpp"
#include "global/last_medium_phase.hpp"
#include "global/media_count_phase.hpp"
#include "global/search_state.hpp"
#include "global/start_phase.hpp"

// Runs the phases in a fixed order on one shared state g: each reads and improves the best layout
// and the lower bound kept there, all charging the same budget. The result is then read out of g,
// with a proof flag for the media count and another for the free space.
global_pack_result global_pack(const std::vector<std::uint64_t>& sizes,
                               const media_capacity& capacity, search_limit time_limit,
                               const std::function<void(const std::wstring&)>& progress,
                               const std::function<void()>& clock_tick, unsigned workers) {
    const auto say = [&](const std::wstring& line) {
        if (progress) progress(line);
    };
    search_budget budget(time_limit.seconds);
    global_search g(sizes, capacity, budget, time_limit.effort_seconds, say);
    // Zero workers means as many as there are usable cores.
    g.workers = workers > 0 ? workers : usable_cores();
    if (clock_tick) g.budget.on_clock(clock_tick);
    sort_units(g);
    quick_starts(g);
    bounds_and_bin_slack(g);
    media_count(g);
    const bool media_optimal = g.media() == g.lower;
    bool free_optimal = false;
    // With one medium at most, all units share it, so its free space is settled once the count is.
    // Otherwise the last medium is searched only for a proven count and with time left; if
    // skipped, free_optimal stays false.
    if (g.media() <= 1 || g.units.empty()) {
        free_optimal = media_optimal;
    } else if (media_optimal && !g.budget.expired()) {
        free_optimal = last_medium(g);
    }
    // The least load the last medium must carry caps its free space: with others 100 and a least
    // load of 30, the bound is 70. The min keeps the unsigned subtraction from wrapping, so a load
    // of 120 gives 0.
    const std::uint64_t last_free_bound =
        g.media() >= 2 && !g.units.empty() && media_optimal
            ? capacity.others -
                  std::min(capacity.others, least_last_load(g.unit_sizes, g.capacity, g.media()))
            : g.best().fill.last_free;

    say(std::wstring(L"media count ") +
        (media_optimal ? L"proven optimal"
                       : L"not proven optimal (lower bound " + std::to_wstring(g.lower) + L")"));
    say(std::wstring(L"free space on the last medium ") +
        (free_optimal ? L"proven maximal" : L"not proven maximal"));

    global_pack_result result;
    result.order = std::move(g.best().fill.order);
    result.media = g.best().fill.media;
    result.last_free = g.best().fill.last_free;
    result.lower_bound = g.lower;
    result.last_free_bound = last_free_bound;
    result.media_optimal = media_optimal;
    result.free_optimal = free_optimal;
    result.found_by = g.keeper.best_by;
    result.bound_by = g.lower_by;
    result.steps = g.budget.steps();
    // Tested in this order, a full proof counts as proven even if the time ran out too.
    result.ended = media_optimal && free_optimal ? search_end::proven
                   : g.budget.expired()          ? search_end::time_limit
                   : g.gave_up                   ? search_end::effort_rule
                                                 : search_end::searched_out;
    return result;
}
