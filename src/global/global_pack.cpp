// The global search in phases: bounds, quick starts, the media count, then the last medium.
#include "global/global_pack.hpp"

#include <algorithm>

#include "global/bin_completion.hpp"
#include "global/global_bounds.hpp"
#include "global/global_heuristics.hpp"
#include "global/last_medium_search.hpp"
#include "global/media_local_search.hpp"
#include "global/media_repack.hpp"
#include "global/media_swap_search.hpp"
#include "global/packing.hpp"
#include "global/pattern_search.hpp"
#include "global/search_budget.hpp"

namespace {

// Beyond this many units the exact search for the last medium rarely proves anything and the
// local search has done what a search can do in the time; stop there.
constexpr std::size_t exact_last_medium_max_units = 2000;
// The search through the relaxation starts in the round whose allowance reaches the first number,
// and may spend that allowance times the second.
constexpr std::uint64_t relaxation_from_steps = std::uint64_t(1) << 16;
constexpr std::uint64_t relaxation_share = 512;
// Keeps the seeds of the quick start's line apart from those of the best layout's.
constexpr std::uint64_t quick_line_seed = 0x5bd1e995;

struct incumbent {
    packing layout;
    fill_order fill;
};

bool better(const fill_order& a, const fill_order& b) {
    return a.media < b.media || (a.media == b.media && a.last_free > b.last_free);
}

enum class medium_role { first, middle, last, any };

struct kind_plan {
    std::vector<medium_kind> kinds;
    std::vector<medium_role> roles;
};

// media media in all: the first, the middle ones, and (when last_capacity is given) a last one
// that may hold at most that much.
kind_plan plan_kinds(const packing_shape& shape, std::uint64_t media, bool with_last,
                     std::uint64_t last_capacity) {
    kind_plan plan;
    const std::uint64_t rest = media - 1 - (with_last ? 1 : 0);
    if (shape.first_free == shape.media_free) {
        plan.kinds.push_back({shape.media_free, rest + 1});
        plan.roles.push_back(medium_role::any);
    } else {
        plan.kinds.push_back({shape.first_free, 1});
        plan.roles.push_back(medium_role::first);
        if (rest > 0) {
            plan.kinds.push_back({shape.media_free, rest});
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

std::wstring layout_line(const fill_order& f, const wchar_t* how) {
    return L"layout: " + std::to_wstring(f.media) + L" media, " + std::to_wstring(f.last_free) +
           L" bytes free on the last (" + how + L")";
}

}  // namespace

global_pack_result global_pack(const std::vector<std::uint64_t>& sizes,
                               std::uint64_t first_medium_free, std::uint64_t media_free,
                               double time_limit_seconds,
                               const std::function<void(const std::wstring&)>& progress) {
    const auto say = [&](const std::wstring& line) {
        if (progress) progress(line);
    };
    search_budget budget(time_limit_seconds);
    const packing_shape shape{first_medium_free, media_free};
    std::vector<std::size_t> zero_units, units;
    std::vector<std::uint64_t> unit_sizes;
    std::uint64_t smallest = 0;
    unsigned __int128 total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == 0) {
            zero_units.push_back(i);
        } else {
            units.push_back(i);
            unit_sizes.push_back(sizes[i]);
            smallest = smallest == 0 ? sizes[i] : std::min(smallest, sizes[i]);
            total += sizes[i];
        }
    }

    incumbent best;
    {
        incumbent ffd{first_fit_decreasing(units, sizes, shape), {}};
        normalize_packing(ffd.layout, sizes, shape);
        ffd.fill = order_of_packing(ffd.layout, zero_units, sizes, shape);
        incumbent bfd{best_fit_decreasing(units, sizes, shape), {}};
        normalize_packing(bfd.layout, sizes, shape);
        bfd.fill = order_of_packing(bfd.layout, zero_units, sizes, shape);
        best = better(bfd.fill, ffd.fill) ? std::move(bfd) : std::move(ffd);
    }
    // A second line of descent that starts from the quick start whatever replaces it: the
    // layouts the other heuristics find are often tight in a way that the local search cannot
    // undo, while from first-fit it walks down to the optimum.
    incumbent quick = best;
    // With no nonzero unit the fill still counts medium 1, so that is the bound as well.
    std::uint64_t lower = units.empty() ? best.fill.media
                                        : media_lower_bound(unit_sizes, first_medium_free,
                                                            media_free, best.fill.media);
    say(L"lower bound: " + std::to_wstring(lower) + L" media");
    say(layout_line(best.fill, L"first-fit and best-fit decreasing"));
    if (best.fill.media > lower) {
        incumbent mbs{minimum_bin_slack(units, sizes, shape, 1000), {}};
        normalize_packing(mbs.layout, sizes, shape);
        mbs.fill = order_of_packing(mbs.layout, zero_units, sizes, shape);
        if (better(mbs.fill, best.fill)) {
            best = std::move(mbs);
            say(layout_line(best.fill, L"minimum bin slack"));
        }
    }

    // Media count: two decision searches take turns with doubling step allowances, one asking
    // whether the lower bound can be met (little slack, so few ways to fill each medium), one
    // asking for one medium fewer than the best layout. Allowances count steps, not seconds.
    // Each round after the first shuffles equal fillings anew: restarts then try other paths.
    const auto try_media = [&](std::uint64_t media, std::uint64_t steps) {
        const kind_plan plan = plan_kinds(shape, media, false, 0);
        completion_result found = pack_into_kinds(units, sizes, plan.kinds, budget, steps,
                                                  steps == (1 << 12) ? 0 : steps);
        if (found.outcome == search_outcome::found) {
            incumbent next{assemble(plan, found), {}};
            normalize_packing(next.layout, sizes, shape);
            next.fill = order_of_packing(next.layout, zero_units, sizes, shape);
            if (better(next.fill, best.fill)) {
                best = std::move(next);
                say(layout_line(best.fill, L"exact search"));
            }
        }
        return found.outcome;
    };
    using medium_search =
        bool (*)(packing&, const std::vector<std::uint64_t>&, const packing_shape&, search_budget&,
                 std::uint64_t, std::uint64_t);
    const auto descend = [&](incumbent& from, medium_search search, std::uint64_t limit,
                             std::uint64_t seed, std::uint64_t most_media) {
        for (std::uint64_t removed = 0;
             removed < most_media && best.fill.media > lower && !budget.expired(); ++seed) {
            incumbent next{from.layout, {}};
            if (!search(next.layout, sizes, shape, budget, limit, seed)) break;
            normalize_packing(next.layout, sizes, shape);
            next.fill = order_of_packing(next.layout, zero_units, sizes, shape);
            if (!better(next.fill, from.fill)) break;
            from = std::move(next);
            ++removed;
            if (&from == &best || better(from.fill, best.fill)) {
                if (&from != &best) best = from;
                say(layout_line(best.fill, L"local search"));
            }
        }
    };
    pattern_search patterns(units, sizes, shape);
    for (std::uint64_t steps = 1 << 12; best.fill.media > lower && !budget.expired();
         steps = std::min<std::uint64_t>(steps * 2, std::uint64_t(1) << 60)) {
        const search_outcome tight = try_media(lower, steps);
        if (tight == search_outcome::infeasible) {
            ++lower;
            say(L"lower bound: " + std::to_wstring(lower) + L" media (exact search)");
            steps /= 2;  // a new question: start it at the same allowance
            continue;
        }
        if (tight == search_outcome::found) continue;
        // Local searches: exchanges alone, one medium per round down the quick start's line,
        // then from the best layout exchanges alone and exchanges with re-filling, each again
        // as long as it keeps removing media.
        constexpr std::uint64_t all_it_can = UINT64_MAX;
        descend(quick, remove_one_medium_by_swaps, steps / 64, steps ^ quick_line_seed, 1);
        descend(best, remove_one_medium_by_swaps, steps / 64, steps, all_it_can);
        descend(best, remove_one_medium, steps / 512, steps, all_it_can);
        // Re-pack the roomiest media (and a few drawn at random) into one fewer.
        for (std::uint64_t seed = steps, tries = 0; tries < 4 && best.fill.media > lower; ++seed) {
            if (budget.expired()) break;
            incumbent next{best.layout, {}};
            ++tries;
            if (!repack_fewer_media(next.layout, sizes, shape, budget, steps, seed, 2 + tries)) {
                continue;
            }
            normalize_packing(next.layout, sizes, shape);
            next.fill = order_of_packing(next.layout, zero_units, sizes, shape);
            if (!better(next.fill, best.fill)) continue;
            best = std::move(next);
            tries = 0;
            say(layout_line(best.fill, L"re-packing"));
        }
        // Through the relaxation, once the quicker searches have had a few rounds: it costs more
        // than they do on the many lists they settle at once, and gets a larger allowance.
        if (steps >= relaxation_from_steps && best.fill.media > lower && !budget.expired()) {
            incumbent next;
            const std::uint64_t allowance =
                std::min(steps, UINT64_MAX / relaxation_share) * relaxation_share;
            if (patterns.pack(best.layout, best.fill.media - 1, allowance, budget, next.layout)) {
                normalize_packing(next.layout, sizes, shape);
                next.fill = order_of_packing(next.layout, zero_units, sizes, shape);
                if (better(next.fill, best.fill)) {
                    best = std::move(next);
                    say(layout_line(best.fill, L"linear relaxation"));
                }
            }
        }
        if (best.fill.media - 1 <= lower) continue;
        if (try_media(best.fill.media - 1, steps) == search_outcome::infeasible) {
            lower = best.fill.media;
        }
    }
    const bool media_optimal = best.fill.media == lower;

    // Last medium: its load is at least what the media before it cannot hold, and at least one
    // unit (an empty last medium would mean one medium fewer).
    bool free_optimal = false;
    const std::uint64_t m = best.fill.media;
    if (m <= 1 || units.empty()) {
        free_optimal = media_optimal;
    } else if (media_optimal && !budget.expired()) {
        const unsigned __int128 before =
            first_medium_free + (unsigned __int128)(m - 2) * media_free;
        const std::uint64_t least_load = std::max<std::uint64_t>(
            smallest, total > before ? static_cast<std::uint64_t>(total - before) : 0);
        const auto last_load = [&]() { return media_free - best.fill.last_free; };
        incumbent lighter{best.layout, {}};
        if (last_load() > least_load && lighten_last_medium(lighter.layout, sizes, shape, budget)) {
            lighter.fill = order_of_packing(lighter.layout, zero_units, sizes, shape);
            if (better(lighter.fill, best.fill)) {
                best = std::move(lighter);
                say(layout_line(best.fill, L"local search"));
            }
        }
        free_optimal = last_load() <= least_load;
        while (!free_optimal && units.size() <= exact_last_medium_max_units) {
            const kind_plan plan = plan_kinds(shape, m, true, last_load() - 1);
            completion_result found = pack_into_kinds(units, sizes, plan.kinds, budget);
            if (found.outcome == search_outcome::infeasible) free_optimal = true;
            if (found.outcome != search_outcome::found) break;
            incumbent next{assemble(plan, found), {}};
            normalize_packing(next.layout, sizes, shape);
            next.fill = order_of_packing(next.layout, zero_units, sizes, shape);
            if (!better(next.fill, best.fill)) break;  // cannot happen: its last is lighter
            best = std::move(next);
            say(layout_line(best.fill, L"exact search"));
            free_optimal = last_load() <= least_load;
        }
    }

    say(std::wstring(L"media count ") +
        (media_optimal ? L"proven optimal"
                       : L"not proven optimal (lower bound " + std::to_wstring(lower) + L")"));
    say(std::wstring(L"free space on the last medium ") +
        (free_optimal ? L"proven maximal" : L"not proven maximal"));

    global_pack_result result;
    result.order = std::move(best.fill.order);
    result.media = best.fill.media;
    result.last_free = best.fill.last_free;
    result.lower_bound = lower;
    result.media_optimal = media_optimal;
    result.free_optimal = free_optimal;
    return result;
}
