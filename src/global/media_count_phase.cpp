// The media count phase: rounds of decision searches, local searches, re-packing and the
// relaxation, each round with twice the allowance of the one before.
#include "global/media_count_phase.hpp"

#include <algorithm>
#include <optional>

#include "base/saturating_sum.hpp"
#include "base/side_by_side.hpp"
#include "global/exact_completion.hpp"
#include "global/kind_plans.hpp"
#include "global/local_search_exchanges.hpp"
#include "global/local_search_refill.hpp"
#include "global/local_search_repack.hpp"
#include "global/relaxation_dive.hpp"
#include "global/relaxation_search.hpp"
#include "global/size_order.hpp"
#include "global/start_phase.hpp"

namespace {

// Allowances. Every one counts steps of the budget, never seconds, so that where a phase stops
// depends on the input alone.

// The first round of the media count; each later round doubles it (up to the cap).
constexpr std::uint64_t first_round_steps = std::uint64_t(1) << 12;
constexpr std::uint64_t round_steps_cap = std::uint64_t(1) << 60;
// The pool searches get the round's allowance divided by these, in rounds of exchanges: a round
// of re-filling costs several of exchanges alone.
constexpr std::uint64_t exchange_rounds_share = 64;
constexpr std::uint64_t refill_rounds_share = 512;
// Re-packing the roomiest media: tries in a row that find nothing before it gives up.
constexpr std::uint64_t repack_failed_tries = 4;
// The search through the relaxation starts in the round whose allowance reaches the first number,
// and may spend that allowance times the second.
constexpr std::uint64_t relaxation_from_steps = std::uint64_t(1) << 16;
constexpr std::uint64_t relaxation_share = 512;
// The dives of one round, each a variant that starts down another branch.
constexpr std::size_t dive_variants = 4;
// Keeps the seeds of the quick start's line apart from those of the best layout's.
constexpr std::uint64_t quick_line_seed = 0x5bd1e995;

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
         removed < most_media && !g.media_settled() && !g.budget.expired(); ++seed) {
        packing layout = layout_of(from, g.keeper);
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
    for (std::uint64_t seed = steps, tries = 0; tries < repack_failed_tries && !g.media_settled();
         ++seed) {
        if (g.budget.expired()) break;
        packing layout = layout_of(g.best(), g.keeper);
        ++tries;
        if (!repack_fewer_media(layout, g.sizes, g.capacity, g.budget, steps, seed, 2 + tries)) {
            continue;
        }
        if (g.offer(std::move(layout), layout_heuristic::repacking)) tries = 0;
    }
}

// What the last round's dives left to know: from which layout they set out, what they cost, and
// whether every variant searched its whole tree with allowance to spare. A later round from the
// same layout walks those trees again with other ties (it never found a packing there on the
// published lists): it is charged what the last one cost, as if it had run, and not run.
struct dive_memory {
    std::uint64_t from_step = 0;  // the best layout's step when they set out
    std::uint64_t cost = 0;
    bool searched_out = false;
};

// The dives of a round: variants that start down other branches at the first node, side by side
// on the workers. Each has a budget of its own and the same allowance; their steps are charged
// together, and of those that find a packing the first in variant order is taken, so the result
// does not depend on the number of workers.
void dive_round(global_search& g, const pattern_search& patterns, std::uint64_t allowance,
                std::uint64_t steps, dive_memory& memory) {
    if (memory.searched_out && memory.from_step == g.keeper.best_at_step) {
        g.budget.spend(memory.cost);
        return;
    }
    std::vector<packing> found(dive_variants);
    std::vector<char> packed(dive_variants, 0), stopped(dive_variants, 0);
    std::vector<std::uint64_t> spent(dive_variants, 0);
    const packing from = layout_of(g.best(), g.keeper);
    const std::uint64_t media = g.media() - 1;
    run_side_by_side(dive_variants, g.workers, [&](std::size_t k) {
        search_budget own = g.budget.share();
        packed[k] = patterns.dive(from, media, allowance, steps + k, k, own, found[k]);
        spent[k] = own.steps();
        stopped[k] = own.limit_reached() || spent[k] > allowance;
        release_dive_thread();
    });
    std::uint64_t total = 0;
    for (const std::uint64_t s : spent) total = add_saturating(total, s);
    memory = {g.keeper.best_at_step, total,
              std::none_of(stopped.begin(), stopped.end(), [](char c) { return c != 0; })};
    g.budget.spend(total);
    for (std::size_t k = 0; k < dive_variants; ++k) {
        if (packed[k]) {
            g.offer(std::move(found[k]), layout_heuristic::relaxation_dive);
            break;
        }
    }
}

// Through the relaxation, once the quicker searches have had a few rounds: it costs more than
// they do on the many lists they settle at once, and gets a larger allowance.
// Built on first use: grouping the units costs time the many lists settled before never need.
void relaxation_round(global_search& g, std::optional<pattern_search>& patterns, dive_memory& dives,
                      std::uint64_t steps) {
    if (steps < relaxation_from_steps || g.media_settled() || g.budget.expired()) return;
    if (!patterns) patterns.emplace(g.units, g.sizes, g.capacity);
    const std::uint64_t allowance =
        std::min(steps, UINT64_MAX / relaxation_share) * relaxation_share;
    // The integer search over the relaxation's fillings (which solves the relaxation first)
    // settles most lists at once; where it does not and the relaxation leaves room for a medium
    // fewer, the dive.
    packing layout;
    if (patterns->pack(layout_of(g.best(), g.keeper), g.media() - 1, allowance, g.budget, layout)) {
        g.offer(std::move(layout), layout_heuristic::relaxation);
    } else if (patterns->solved() && g.media() > patterns->proven_media()) {
        dive_round(g, *patterns, allowance, steps, dives);
    }
    const std::uint64_t proven = std::min(patterns->proven_media(), g.media());
    if (proven > g.lower) {
        g.raise_bound(proven, media_bound_source::relaxation);
        g.say(L"lower bound: " + std::to_wstring(g.lower) + L" media (linear relaxation)");
    }
}

// One round of the media count at the given allowance.
void media_count_round(global_search& g, std::optional<pattern_search>& patterns,
                       dive_memory& dives, std::uint64_t steps) {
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
    relaxation_round(g, patterns, dives, steps);
    if (g.media_settled() || g.media() - 1 <= g.media_goal()) return;
    if (try_media(g, g.media() - 1, steps) == search_outcome::infeasible)
        g.raise_bound(g.media(), media_bound_source::exact_search);
}

}  // namespace

void media_count(global_search& g) {
    std::optional<pattern_search> patterns;
    dive_memory dives;
    for (std::uint64_t steps = first_round_steps;
         !g.media_settled() && !g.budget.expired() && !g.effort_spent(g.media_floor);
         steps = std::min(steps * 2, round_steps_cap)) {
        const search_outcome tight = try_media(g, g.media_goal(), steps);
        if (tight == search_outcome::infeasible) {
            g.raise_bound(g.media_goal() + 1, media_bound_source::exact_search);
            g.say(L"lower bound: " + std::to_wstring(g.lower) + L" media (exact search)");
            steps /= 2;  // a new question: start it at the same allowance
            continue;
        }
        if (tight == search_outcome::found) continue;
        media_count_round(g, patterns, dives, steps);
    }
}

bool pack_into_media(const global_search& g, const std::vector<std::size_t>& units,
                     std::uint64_t media, std::uint64_t allowance, packing& p) {
    const std::function<void(const std::wstring&)> quiet = [](const std::wstring&) {};
    global_search part(g.sizes, g.capacity, g.budget, 0, quiet);
    part.workers = g.workers;
    part.units = units;
    std::sort(part.units.begin(), part.units.end());
    part.unit_sizes.reserve(part.units.size());
    for (const std::size_t u : part.units) part.unit_sizes.push_back(g.sizes[u]);
    sort_largest_first(part.unit_sizes, part.units, part.workers);
    part.enough_media = media;
    part.began_at = g.budget.steps();
    part.media_floor = allowance;
    part.effort_cap = add_saturating(part.began_at, allowance);
    quick_starts(part);
    bounds_and_bin_slack(part);
    media_count(part);
    if (part.media() > media) return false;
    p = layout_of(part.best(), part.keeper);
    return true;
}
