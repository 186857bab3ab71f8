// The last medium phase: with the media count proven, the media filled in turn, moves out of the
// last medium, re-filling, the exact search, and the count bound's lightest units on the last.
#include "global/last_medium_phase.hpp"

#include <algorithm>

#include "base/saturating_sum.hpp"
#include "global/exact_completion.hpp"
#include "global/kind_plans.hpp"
#include "global/last_medium_moves.hpp"
#include "global/last_medium_refill.hpp"
#include "global/lightest_sets.hpp"
#include "global/media_count_phase.hpp"
#include "global/start_heuristics.hpp"

namespace {

// The last medium's re-filling: each subset search, and the passes in all as a share of what the
// effort rule allows.
constexpr std::uint64_t last_refill_subset_nodes = 20000;
// Filling the media in turn for the last medium: the share of its floor it may use is 1 / this.
constexpr std::uint64_t in_turn_share = 8;
// Beyond this many units the exact search for the last medium rarely proves anything and the
// local search has done what a search can do in the time; stop there.
constexpr std::size_t exact_last_medium_max_units = 2000;
// The most the last medium's searches spend (times the effort rule's scale): four of the media
// count's floors.
constexpr std::uint64_t last_medium_most_steps = 4 * effort_floor_media_steps;
// The last medium of the count bound's lightest sets: taken on where the bound puts at most this
// many units on it.
constexpr std::size_t lightest_set_most_units = 32;

// The last medium's re-filling, then the decision search for a lighter one, within the effort
// rule's allowance (scaled by the limit or not); the last pass may end the search by the rule.
// Returns whether the last medium's free space is proven maximal.
bool lighten_last_pass(global_search& g, std::uint64_t least_load, bool scaled, bool last_pass) {
    const std::uint64_t m = g.media();
    const auto last_load = [&]() { return g.capacity.others - g.best().fill.last_free; };
    const auto effort_left = [&]() { return g.effort_left(effort_floor_last_steps, scaled); };
    const auto effort_spent = [&]() {
        if (effort_left() > 0) return false;
        if (last_pass) g.gave_up = true;
        return true;
    };
    packing lighter = layout_of(g.best(), g.keeper);
    if (last_load() > least_load && refill_before_last(lighter, g.sizes, g.capacity, g.budget,
                                                       effort_left(), last_refill_subset_nodes)) {
        g.offer(std::move(lighter), layout_heuristic::last_medium_refill);
    }
    bool proven = last_load() <= least_load;
    while (!proven && g.units.size() <= exact_last_medium_max_units && !effort_spent()) {
        const kind_plan plan = plan_kinds(g.capacity, m, true, last_load() - 1);
        completion_result found =
            pack_into_kinds(g.units, g.sizes, plan.kinds, g.budget, effort_left());
        if (found.outcome == search_outcome::infeasible) proven = true;
        if (found.outcome == search_outcome::stopped && !g.budget.expired() && last_pass) {
            g.gave_up = true;
        }
        if (found.outcome != search_outcome::found) break;
        // Always taken: its last medium is lighter.
        if (!g.offer(assemble(plan, found), layout_heuristic::last_medium_exact)) break;
        proven = last_load() <= least_load;
    }
    return proven;
}

// The units of set (positions counted from the smallest unit) on the last medium, the rest
// packed into the media before it within allowance steps; true when that is a layout.
bool last_medium_of(global_search& g, const std::vector<std::size_t>& set, std::uint64_t allowance,
                    packing& p) {
    const std::size_t n = g.units.size();
    std::vector<char> on_last(n, 0);
    for (const std::size_t r : set) on_last[n - 1 - r] = 1;
    std::vector<std::size_t> rest;
    rest.reserve(n - set.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (!on_last[k]) rest.push_back(g.units[k]);
    }
    if (rest.empty() || !pack_into_media(g, rest, g.media() - 1, allowance, p)) return false;
    p.media.emplace_back();
    for (const std::size_t r : set) p.media.back().push_back(g.units[n - 1 - r]);
    return true;
}

}  // namespace

bool last_medium(global_search& g) {
    const std::uint64_t m = g.media();
    const std::uint64_t least_load = least_last_load(g.unit_sizes, g.capacity, m);
    // The effort rule lets a search that keeps finding lighter last media go on, a few bytes at a
    // time where each takes an exact search, until the clock stops it; the phase gets at most a
    // few of the media count's floors, so such a search too ends by the rule.
    g.effort_cap = add_saturating(
        g.budget.steps(),
        static_cast<std::uint64_t>(static_cast<double>(last_medium_most_steps) * g.effort_scale));
    const auto last_load = [&]() { return g.capacity.others - g.best().fill.last_free; };
    // Every medium as full as it can be in turn leaves the rest to the last, as a genetic search
    // that fills medium by medium does; it may also need a medium more, and then is not taken.
    // Its searches share an eighth of the last medium's floor, each at most a re-filling's.
    const std::uint64_t turn_nodes =
        std::min(last_refill_subset_nodes, effort_floor_last_steps / (in_turn_share * m));
    packing lighter;
    if (last_load() > least_load &&
        fill_in_turn(g.units, g.sizes, g.capacity, turn_nodes, false, g.budget, lighter)) {
        g.offer(std::move(lighter), layout_heuristic::fullest_in_turn);
    }
    lighter = layout_of(g.best(), g.keeper);
    if (last_load() > least_load && lighten_last_medium(lighter, g.sizes, g.capacity, g.budget)) {
        g.offer(std::move(lighter), layout_heuristic::last_medium_moves);
    }
    // Where the count bound holds the last medium down, it aims at the bound directly.
    if (last_load() > least_load && !g.budget.expired()) lightest_set_last(g, least_load);
    // A first pass with the effort of a short limit, then, when that does not prove the last
    // medium, a second with what a longer limit adds: the re-filling's subset searches are sized
    // from the allowance, so a single pass with more could end elsewhere, lighter or heavier, and
    // a list a short limit proves is proven as soon.
    bool proven = last_load() <= least_load;
    for (const bool scaled : {false, true}) {
        if (proven || (scaled && g.effort_scale <= 1)) break;
        proven = lighten_last_pass(g, least_load, scaled, scaled || g.effort_scale <= 1);
    }
    return proven;
}

void lightest_set_last(global_search& g, std::uint64_t least_load,
                       const lightest_set_limits& limits) {
    const std::size_t least_units = least_last_units(g.unit_sizes, g.capacity, g.media());
    if (least_units < 2 || least_units > lightest_set_most_units) return;
    const auto last_load = [&]() { return g.capacity.others - g.best().fill.last_free; };
    std::vector<std::uint64_t> rising(g.unit_sizes.rbegin(), g.unit_sizes.rend());
    lightest_sets sets(rising, least_units);
    const std::uint64_t began = g.budget.steps();
    // An allowance of its own: the searches before it end where they stop making progress, which
    // says nothing of this one.
    const std::uint64_t allowance =
        static_cast<std::uint64_t>(static_cast<double>(effort_floor_last_steps) * g.effort_scale);
    std::vector<std::size_t> set;
    std::uint64_t load = 0;
    for (std::size_t looked = 0, tried = 0;
         looked < limits.looked_at && tried < limits.tried && sets.next(set, load); ++looked) {
        const std::uint64_t spent = g.budget.steps() - began;
        if (load >= last_load() || spent >= allowance || g.budget.expired()) break;
        if (load < least_load) continue;  // the media before it cannot hold the rest
        ++tried;
        packing p;
        if (last_medium_of(g, set, allowance - spent, p)) {
            g.offer(std::move(p), layout_heuristic::lightest_set_last);
            break;
        }
    }
}
