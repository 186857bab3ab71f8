// The global search as one portfolio in phases: quick starts, bounds, the media count, then the
// last medium. doc/global_search.md states the strategy.
#include "global/global_pack.hpp"

#include <algorithm>
#include <optional>

#include "base/saturating_sum.hpp"
#include "base/wide_sum.hpp"
#include "global/exact_completion.hpp"
#include "global/kind_plans.hpp"
#include "global/last_medium_moves.hpp"
#include "global/last_medium_refill.hpp"
#include "global/local_search_exchanges.hpp"
#include "global/local_search_refill.hpp"
#include "global/local_search_repack.hpp"
#include "global/packing.hpp"
#include "global/relaxation_dive.hpp"
#include "global/relaxation_search.hpp"
#include "global/search_budget.hpp"
#include "global/search_incumbent.hpp"
#include "global/search_workers.hpp"
#include "global/start_heuristics.hpp"

namespace {

// Allowances. Every one counts steps of the budget, never seconds, so that where a phase stops
// depends on the input alone.

// The first round of the media count; each later round doubles it (up to the cap).
constexpr std::uint64_t first_round_steps = std::uint64_t(1) << 12;
constexpr std::uint64_t round_steps_cap = std::uint64_t(1) << 60;
// Minimum bin slack: the depth-first search per medium.
constexpr std::uint64_t bin_slack_steps_per_medium = 1000;
// The pool searches get the round's allowance divided by these, in rounds of exchanges: a round
// of re-filling costs several of exchanges alone.
constexpr std::uint64_t exchange_rounds_share = 64;
constexpr std::uint64_t refill_rounds_share = 512;
// Re-packing the roomiest media: tries in a row that find nothing before it gives up.
constexpr std::uint64_t repack_failed_tries = 4;
// The last medium's re-filling: each subset search, and the passes in all as a share of what the
// effort rule allows.
constexpr std::uint64_t last_refill_subset_nodes = 20000;
// Filling the media in turn for the last medium: the share of its floor it may use is 1 / this.
constexpr std::uint64_t in_turn_share = 8;
// Beyond this many units the exact search for the last medium rarely proves anything and the
// local search has done what a search can do in the time; stop there.
constexpr std::size_t exact_last_medium_max_units = 2000;
// The search through the relaxation starts in the round whose allowance reaches the first number,
// and may spend that allowance times the second.
constexpr std::uint64_t relaxation_from_steps = std::uint64_t(1) << 16;
constexpr std::uint64_t relaxation_share = 512;
// The effort rule: a phase gives up once the search has gone without progress (a better layout
// or a higher bound) for as many steps as it had spent when it last made some, and at least the
// phase's floor. A medium fewer is worth more than bytes on the last, so its floor is higher.
constexpr std::uint64_t effort_floor_media_steps = std::uint64_t(1) << 27;
constexpr std::uint64_t effort_floor_last_steps = std::uint64_t(1) << 23;
// A longer time limit buys more effort: each floor is taken once per this many seconds of the
// limit (at least once), so the effort rule still ends a search well within its limit on a
// loaded machine.
constexpr double effort_floor_seconds = 4;
// The dives of one round, each a variant that starts down another branch.
constexpr std::size_t dive_variants = 4;
// Keeps the seeds of the quick start's line apart from those of the best layout's.
constexpr std::uint64_t quick_line_seed = 0x5bd1e995;

// Everything one search shares between its phases.
struct global_search {
    const std::vector<std::uint64_t>& sizes;
    media_capacity capacity;
    // The nonzero units (from the quick starts on, largest first, ties by position) and the rest.
    std::vector<std::size_t> units, zero_units;
    std::vector<std::uint64_t> unit_sizes;  // their sizes, largest first
    search_budget budget;
    std::function<void(const std::wstring&)> say;
    incumbent_keeper keeper;
    // A second line of descent that starts from the quick start whatever replaces it: the
    // layouts the other heuristics find are often tight in a way that the local search cannot
    // undo, while from first-fit it walks down to the optimum.
    incumbent quick;
    std::uint64_t lower = 0;
    media_bound_source lower_by = media_bound_source::volume;
    std::uint64_t bound_raised_at = 0;  // the step count when lower last rose
    bool gave_up = false;               // the effort rule ended a phase
    double effort_scale = 1;            // how many times each floor of the effort rule counts
    unsigned workers = 1;               // threads for the jobs that run side by side

    global_search(const std::vector<std::uint64_t>& all, const media_capacity& media_bytes,
                  search_limit limit, const std::function<void(const std::wstring&)>& progress)
        : sizes(all),
          capacity(media_bytes),
          budget(limit.seconds),
          say(progress),
          keeper{sizes, capacity, zero_units, say, {}, layout_heuristic::first_fit_decreasing, 0},
          effort_scale(std::max(1.0, limit.effort_seconds / effort_floor_seconds)) {}
    incumbent& best() { return keeper.best; }
    std::uint64_t media() const { return keeper.best.fill.media; }
    bool offer(packing layout, layout_heuristic by) {
        return offer_layout(keeper, std::move(layout), by, budget.steps());
    }
    void raise_bound(std::uint64_t to, media_bound_source by) {
        lower = to;
        lower_by = by;
        bound_raised_at = budget.steps();
    }
    // Steps the effort rule still allows, 0 once it judges further search hopeless.
    // With scaled false, as for the shortest limits.
    std::uint64_t effort_left(std::uint64_t unscaled_floor, bool scaled = true) const {
        // Below 2^62 whatever the limit, so the sums below cannot overflow.
        const std::uint64_t floor = static_cast<std::uint64_t>(
            std::min(static_cast<double>(unscaled_floor) * (scaled ? effort_scale : 1.0), 0x1p62));
        const std::uint64_t progress = std::max(keeper.best_at_step, bound_raised_at);
        const std::uint64_t allowed = progress + std::max(floor, progress);
        return budget.steps() < allowed ? allowed - budget.steps() : 0;
    }
    bool effort_spent(std::uint64_t floor) {
        if (effort_left(floor) == 0) gave_up = true;
        return gave_up;
    }
};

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

// Phase 1, quick starts: first-fit and best-fit decreasing, the better one the incumbent.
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

// Phase 2, bounds; then minimum bin slack when the quick starts miss the bound.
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
    if (g.media() <= g.lower || g.budget.expired()) return;
    // Kept only where the media count is still open: on a long list it is a second copy.
    g.quick = g.best();
    packing layout;
    if (minimum_bin_slack(g.units, g.sizes, g.capacity, bin_slack_steps_per_medium, g.budget,
                          layout)) {
        g.offer(std::move(layout), layout_heuristic::minimum_bin_slack);
    }
}

// The decision search for media media within steps; a packing found is offered.
search_outcome try_media(global_search& g, std::uint64_t media, std::uint64_t steps) {
    const kind_plan plan = plan_kinds(g.capacity, media, false, 0);
    // The first round keeps the fillings' natural order; later ones shuffle them anew.
    const std::uint64_t seed = steps == first_round_steps ? 0 : steps;
    completion_result found = pack_into_kinds(g.units, g.sizes, plan.kinds, g.budget, steps, seed);
    if (found.outcome == search_outcome::found) {
        g.offer(assemble(plan, found), layout_heuristic::exact_search);
    }
    return found.outcome;
}

// Every search for one medium fewer has this signature: p normalized in, one medium fewer out
// (not normalized) on success; allowance in its own units of work; seed for its ties.
using fewer_media_search = bool (*)(packing& p, const std::vector<std::uint64_t>& sizes,
                                    const media_capacity& capacity, search_budget& budget,
                                    std::uint64_t allowance, std::uint64_t seed);

// Runs search from `from` (the best or the quick line) as long as each run removes a medium, at
// most most_media times; every layout better than the best is offered.
void descend(global_search& g, incumbent& from, fewer_media_search search, layout_heuristic by,
             std::uint64_t allowance, std::uint64_t seed, std::uint64_t most_media) {
    const bool from_best = &from == &g.best();
    for (std::uint64_t removed = 0;
         removed < most_media && g.media() > g.lower && !g.budget.expired(); ++seed) {
        packing layout = from.layout;
        if (!search(layout, g.sizes, g.capacity, g.budget, allowance, seed)) break;
        incumbent next = evaluate_candidate(std::move(layout), g.keeper);
        if (!better(next.fill, from.fill)) break;
        ++removed;
        if (!from_best) from = next;
        offer_evaluated(g.keeper, std::move(next), by, g.budget.steps());
    }
}

// Re-packs the roomiest media (and a few drawn at random) into one fewer, until it fails
// repack_failed_tries times in a row.
void repack_round(global_search& g, std::uint64_t steps) {
    for (std::uint64_t seed = steps, tries = 0; tries < repack_failed_tries && g.media() > g.lower;
         ++seed) {
        if (g.budget.expired()) break;
        packing layout = g.best().layout;
        ++tries;
        if (!repack_fewer_media(layout, g.sizes, g.capacity, g.budget, steps, seed, 2 + tries)) {
            continue;
        }
        if (g.offer(std::move(layout), layout_heuristic::repacking)) tries = 0;
    }
}

// The dives of a round: variants that start down other branches at the first node, side by side
// on the workers. Each has a budget of its own and the same allowance; their steps are charged
// together, and of those that find a packing the first in variant order is taken, so the result
// does not depend on the number of workers.
void dive_round(global_search& g, const pattern_search& patterns, std::uint64_t allowance,
                std::uint64_t steps) {
    std::vector<packing> found(dive_variants);
    std::vector<char> packed(dive_variants, 0);
    std::vector<std::uint64_t> spent(dive_variants, 0);
    const packing& from = g.best().layout;
    const std::uint64_t media = g.media() - 1;
    run_jobs(dive_variants, g.workers, [&](std::size_t k) {
        search_budget own = g.budget.share();
        packed[k] = patterns.dive(from, media, allowance, steps + k, k, own, found[k]);
        spent[k] = own.steps();
        release_dive_thread();
    });
    std::uint64_t total = 0;
    for (const std::uint64_t s : spent) total = add_saturating(total, s);
    g.budget.spend(total);
    for (std::size_t k = 0; k < dive_variants; ++k) {
        if (packed[k]) {
            g.offer(std::move(found[k]), layout_heuristic::relaxation);
            break;
        }
    }
}

// Through the relaxation, once the quicker searches have had a few rounds: it costs more than
// they do on the many lists they settle at once, and gets a larger allowance.
// Built on first use: grouping the units costs time the many lists settled before never need.
void relaxation_round(global_search& g, std::optional<pattern_search>& patterns,
                      std::uint64_t steps) {
    if (steps < relaxation_from_steps || g.media() <= g.lower || g.budget.expired()) return;
    if (!patterns) patterns.emplace(g.units, g.sizes, g.capacity);
    const std::uint64_t allowance =
        std::min(steps, UINT64_MAX / relaxation_share) * relaxation_share;
    // The integer search over the relaxation's fillings (which solves the relaxation first)
    // settles most lists at once; where it does not and the relaxation leaves room for a medium
    // fewer, the dive.
    packing layout;
    if (patterns->pack(g.best().layout, g.media() - 1, allowance, g.budget, layout)) {
        g.offer(std::move(layout), layout_heuristic::relaxation);
    } else if (patterns->solved() && g.media() > patterns->proven_media()) {
        dive_round(g, *patterns, allowance, steps);
    }
    const std::uint64_t proven = std::min(patterns->proven_media(), g.media());
    if (proven > g.lower) {
        g.raise_bound(proven, media_bound_source::relaxation);
        g.say(L"lower bound: " + std::to_wstring(g.lower) + L" media (linear relaxation)");
    }
}

// One round of the media count at the given allowance.
void media_count_round(global_search& g, std::optional<pattern_search>& patterns,
                       std::uint64_t steps) {
    // Local searches: exchanges alone, one medium per round down the quick start's line, then
    // from the best layout exchanges alone and exchanges with re-filling, each again as long as
    // it keeps removing media.
    constexpr std::uint64_t all_it_can = UINT64_MAX;
    descend(g, g.quick, remove_one_medium_by_swaps, layout_heuristic::exchanges,
            steps / exchange_rounds_share, steps ^ quick_line_seed, 1);
    descend(g, g.best(), remove_one_medium_by_swaps, layout_heuristic::exchanges,
            steps / exchange_rounds_share, steps, all_it_can);
    descend(g, g.best(), remove_one_medium, layout_heuristic::refilling,
            steps / refill_rounds_share, steps, all_it_can);
    repack_round(g, steps);
    relaxation_round(g, patterns, steps);
    if (g.media() - 1 <= g.lower) return;
    if (try_media(g, g.media() - 1, steps) == search_outcome::infeasible)
        g.raise_bound(g.media(), media_bound_source::exact_search);
}

// Phase 3, the media count: two decision searches take turns with doubling allowances, one
// asking whether the lower bound can be met (little slack, so few ways to fill each medium), one
// asking for one medium fewer than the best layout, with the heuristics of a round between.
void media_count(global_search& g) {
    std::optional<pattern_search> patterns;
    for (std::uint64_t steps = first_round_steps;
         g.media() > g.lower && !g.budget.expired() && !g.effort_spent(effort_floor_media_steps);
         steps = std::min(steps * 2, round_steps_cap)) {
        const search_outcome tight = try_media(g, g.lower, steps);
        if (tight == search_outcome::infeasible) {
            g.raise_bound(g.lower + 1, media_bound_source::exact_search);
            g.say(L"lower bound: " + std::to_wstring(g.lower) + L" media (exact search)");
            steps /= 2;  // a new question: start it at the same allowance
            continue;
        }
        if (tight == search_outcome::found) continue;
        media_count_round(g, patterns, steps);
    }
}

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
    packing lighter = g.best().layout;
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

// Phase 4, the last medium, with the media count proven: moves and swaps out of it, then the
// decision search for a lighter one within what the effort rule allows. Returns whether its free
// space is proven maximal.
bool last_medium(global_search& g) {
    const std::uint64_t m = g.media();
    const std::uint64_t least_load = least_last_load(g.unit_sizes, g.capacity, m);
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
    lighter = g.best().layout;
    if (last_load() > least_load && lighten_last_medium(lighter, g.sizes, g.capacity, g.budget)) {
        g.offer(std::move(lighter), layout_heuristic::last_medium_moves);
    }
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

}  // namespace

global_pack_result global_pack(const std::vector<std::uint64_t>& sizes,
                               const media_capacity& capacity, search_limit time_limit,
                               const std::function<void(const std::wstring&)>& progress,
                               const std::function<void()>& clock_tick, unsigned workers) {
    const auto say = [&](const std::wstring& line) {
        if (progress) progress(line);
    };
    global_search g(sizes, capacity, time_limit, say);
    g.workers = workers > 0 ? workers : usable_cores();
    if (clock_tick) g.budget.on_clock(clock_tick);
    split_units(g);
    quick_starts(g);
    bounds_and_bin_slack(g);
    media_count(g);
    const bool media_optimal = g.media() == g.lower;
    bool free_optimal = false;
    if (g.media() <= 1 || g.units.empty()) {
        free_optimal = media_optimal;
    } else if (media_optimal && !g.budget.expired()) {
        free_optimal = last_medium(g);
    }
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
    result.ended = media_optimal && free_optimal ? search_end::proven
                   : g.budget.expired()          ? search_end::time_limit
                   : g.gave_up                   ? search_end::effort_rule
                                                 : search_end::searched_out;
    return result;
}
