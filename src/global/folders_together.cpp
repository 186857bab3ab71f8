// --together: layouts that keep folders on one medium, put into the order the fill replays, and the
// best of them and the search's.
#include "global/folders_together.hpp"

#include <algorithm>
#include <limits>

#include "base/saturating_sum.hpp"
#include "base/wide_sum.hpp"
#include "global/together_chain.hpp"
#include "global/together_exact.hpp"
#include "global/together_problem.hpp"
#include "global/together_whole.hpp"

namespace {

constexpr std::size_t no_medium = std::numeric_limits<std::size_t>::max();
// The allowances of room left uncut tried, as shares of all the room the media leave: 1/2^k for
// k up to this (and none at all).
constexpr unsigned allowance_halvings = 6;
// Then the steps of bisection between the last allowance that was too much and the first enough.
constexpr unsigned allowance_refinements = 3;

std::size_t count_folders(const std::vector<std::size_t>& folder_of) {
    std::size_t folders = 0;
    for (const std::size_t f : folder_of) folders = std::max(folders, f + 1);
    return folders;
}

// At most one folder cut at each boundary between media: a layout that spreads a folder larger
// than a medium over many media (its units as fillers) breaks it, though it spreads no more
// folders; the media filled in turn keep to it wherever they fit the media count.
bool within_one_cut_a_boundary(const together_result& r) {
    return r.cuts + 1 <= r.media;
}

// Fewer media, then one cut at each boundary at most, then fewer folders spread, then more free
// space on the last.
bool better(const together_result& a, const together_result& b) {
    if (a.media != b.media) return a.media < b.media;
    if (within_one_cut_a_boundary(a) != within_one_cut_a_boundary(b)) {
        return within_one_cut_a_boundary(a);
    }
    if (a.spread != b.spread) return a.spread < b.spread;
    return a.last_free > b.last_free;
}

// No layout spreads fewer folders than those larger than a medium, within the cuts' bound.
bool settled(const together_result& r, std::size_t least) {
    return r.spread <= least && within_one_cut_a_boundary(r);
}

// The cuts of order's sequential fill: for each folder, the media it lies on less one.
std::size_t folder_cuts(const std::vector<std::size_t>& order, const together_problem& problem) {
    std::vector<std::size_t> last_medium(problem.folders, no_medium);
    std::size_t medium = 0, cuts = 0;
    std::uint64_t room = problem.capacity.first;
    for (const std::size_t u : order) {
        if (room < problem.sizes[u]) {
            ++medium;
            room = problem.capacity.others;
        }
        room -= problem.sizes[u];
        std::size_t& last = last_medium[problem.folder_of[u]];
        if (last != no_medium && last != medium) ++cuts;
        last = medium;
    }
    return cuts;
}

// Medium k's folders, for the repair's choice.
bool holds_folder(const std::vector<std::size_t>& medium, std::size_t folder,
                  const together_problem& problem) {
    return std::any_of(medium.begin(), medium.end(),
                       [&](std::size_t u) { return problem.folder_of[u] == folder; });
}

// Where the fill would put next's first unit on the medium before (all of next's units fit its
// room), moves one there itself: one of a folder that medium holds already, else the largest.
void pull_back(std::vector<std::size_t>& before, std::vector<std::size_t>& next,
               std::uint64_t& room, const together_problem& problem) {
    std::size_t pick = 0;  // next is largest first
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (holds_folder(before, problem.folder_of[next[i]], problem)) {
            pick = i;
            break;
        }
    }
    room -= problem.sizes[next[pick]];
    before.push_back(next[pick]);
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(pick));
}

// Puts p into a form the fill replays: media largest unit first, those after the first fullest
// first, and where a medium's largest unit would fit the room of the one before, units moved back
// until it does not (the fill would move them itself).
void make_replayable(packing& p, const together_problem& problem) {
    auto& media = p.media;
    if (media.empty()) media.emplace_back();
    media.erase(std::remove_if(media.begin() + 1, media.end(),
                               [](const std::vector<std::size_t>& m) { return m.empty(); }),
                media.end());
    const auto larger_first = [&](std::size_t a, std::size_t b) {
        return problem.sizes[a] != problem.sizes[b] ? problem.sizes[a] > problem.sizes[b] : a < b;
    };
    for (auto& m : media) std::sort(m.begin(), m.end(), larger_first);
    // The fullest first after medium 1: the least room comes before each medium, so the fewest
    // units would move back, and the lightest is the last.
    std::vector<std::pair<std::uint64_t, std::size_t>> by_load;  // (load, medium) after the first
    for (std::size_t k = 1; k < media.size(); ++k) {
        by_load.push_back({medium_load(media[k], problem.sizes), k});
    }
    std::stable_sort(by_load.begin(), by_load.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::vector<std::size_t>> sorted{std::move(media[0])};
    for (const auto& entry : by_load) sorted.push_back(std::move(media[entry.second]));
    media = std::move(sorted);
    for (std::size_t k = 0; k + 1 < media.size();) {
        std::uint64_t room = problem.capacity.of(k) - medium_load(media[k], problem.sizes);
        auto& next = media[k + 1];
        while (!next.empty() && problem.sizes[next.front()] <= room) {
            pull_back(media[k], next, room, problem);
        }
        if (next.empty()) {
            media.erase(media.begin() + static_cast<std::ptrdiff_t>(k + 1));
            continue;
        }
        std::sort(media[k].begin(), media[k].end(), larger_first);
        ++k;
    }
}

// The order of a packing the fill replays; each unit of size 0 right after the first unit of its
// folder (or first of all when its folder has no other), so that it lands beside its folder.
std::vector<std::size_t> order_of(const packing& p, const together_problem& problem) {
    std::vector<std::vector<std::size_t>> zeros(problem.folders);
    std::vector<std::size_t> order;
    order.reserve(problem.sizes.size());
    for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
        if (problem.sizes[u] == 0) zeros[problem.folder_of[u]].push_back(u);
    }
    std::vector<char> seen(problem.folders, 0);
    for (const auto& medium : p.media) {
        for (const std::size_t u : medium) {
            order.push_back(u);
            const std::size_t f = problem.folder_of[u];
            if (seen[f]) continue;
            seen[f] = 1;
            order.insert(order.end(), zeros[f].begin(), zeros[f].end());
        }
    }
    std::vector<std::size_t> alone;
    for (std::size_t f = 0; f < problem.folders; ++f) {
        if (!seen[f]) alone.insert(alone.end(), zeros[f].begin(), zeros[f].end());
    }
    order.insert(order.begin(), alone.begin(), alone.end());
    return order;
}

together_result result_of(std::vector<std::size_t> order, const together_problem& problem) {
    together_result result;
    result.spread = spread_folders(order, problem.sizes, problem.folder_of, problem.capacity);
    result.cuts = folder_cuts(order, problem);
    const fill_order fill = evaluate_order(std::move(order), problem.sizes, problem.capacity);
    result.order = fill.order;
    result.media = fill.media;
    result.last_free = fill.last_free;
    return result;
}

together_result result_of(packing p, const together_problem& problem) {
    make_replayable(p, problem);
    return result_of(order_of(p, problem), problem);
}

// The more room the media may leave uncut, the fewer folders are cut, but the less the last medium
// may take. Where all the room the media leave (slack) was too much, the fill is tried with half of
// it and so on (and none) until one fits, and then between that and the one before it.
template <typename offer_packing>
void fill_with_less_waste(const together_problem& problem, std::uint64_t slack,
                          const offer_packing& offer) {
    const auto fits = [&](std::uint64_t allowance) {
        packing p;
        if (!fill_folders_in_turn(problem, allowance, p)) return false;
        offer(std::move(p));
        return true;
    };
    std::uint64_t too_much = slack;
    for (unsigned k = 1; k <= allowance_halvings + 1; ++k) {
        const std::uint64_t allowance = k > allowance_halvings ? 0 : slack >> k;
        if (fits(allowance)) {
            std::uint64_t enough = allowance;
            for (unsigned step = 0; step < allowance_refinements; ++step) {
                const std::uint64_t middle = enough + (too_much - enough) / 2;
                (fits(middle) ? enough : too_much) = middle;
            }
            return;
        }
        too_much = allowance;
    }
}

std::size_t larger_than_a_medium(const together_problem& problem) {
    std::vector<std::uint64_t> bytes(problem.folders, 0);
    for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
        std::uint64_t& b = bytes[problem.folder_of[u]];
        b = add_saturating(b, problem.sizes[u]);
    }
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [&](std::uint64_t b) { return b > problem.capacity.others; }));
}

std::size_t folders_holding_units(const together_problem& problem) {
    std::vector<char> holds(problem.folders, 0);
    for (const std::size_t f : problem.folder_of) holds[f] = 1;
    return static_cast<std::size_t>(std::count(holds.begin(), holds.end(), 1));
}

// The verbose lines: the folders the search's layout spreads, then the result's.
void say_spread(const std::function<void(const std::wstring&)>& progress,
                const together_result& result) {
    const std::wstring of = L" of " + std::to_wstring(result.folders);
    progress(L"folders on more than one medium: " + std::to_wstring(result.searched_spread) + of +
             L" (the search's layout)");
    progress(L"folders on more than one medium: " + std::to_wstring(result.spread) + of + L", " +
             std::to_wstring(result.media) + L" media, " + std::to_wstring(result.last_free) +
             L" bytes free on the last (folders together)");
}

}  // namespace

std::size_t spread_folders(const std::vector<std::size_t>& order,
                           const std::vector<std::uint64_t>& sizes,
                           const std::vector<std::size_t>& folder_of,
                           const media_capacity& capacity) {
    std::vector<std::size_t> medium_of(count_folders(folder_of), no_medium);
    std::vector<char> spread(medium_of.size(), 0);
    std::size_t medium = 0, count = 0;
    std::uint64_t room = capacity.first;
    for (const std::size_t u : order) {
        if (room < sizes[u]) {
            ++medium;
            room = capacity.others;
        }
        room -= sizes[u];
        const std::size_t f = folder_of[u];
        if (medium_of[f] == no_medium) {
            medium_of[f] = medium;
        } else if (medium_of[f] != medium && !spread[f]) {
            spread[f] = 1;
            ++count;
        }
    }
    return count;
}

together_result keep_folders_together(const std::vector<std::uint64_t>& sizes,
                                      const std::vector<std::size_t>& folder_of,
                                      const media_capacity& capacity, const fill_order& searched,
                                      double time_limit_seconds,
                                      const std::function<void(const std::wstring&)>& progress) {
    const together_problem problem{sizes, folder_of, count_folders(folder_of), capacity,
                                   searched.media};
    together_result best = result_of(searched.order, problem);
    const std::size_t searched_spread = best.spread;
    const auto offer = [&](packing p) {
        together_result candidate = result_of(std::move(p), problem);
        if (better(candidate, best)) best = std::move(candidate);
    };
    wide_sum room = capacity.first + wide_sum(searched.media - 1) * capacity.others;
    for (const std::uint64_t s : sizes) room -= s;
    const std::uint64_t slack = static_cast<std::uint64_t>(
        std::min<wide_sum>(room, std::numeric_limits<std::uint64_t>::max()));
    // Where only the folders larger than a medium spread, no layout spreads fewer: the quickest
    // first, the fill that cuts a folder only where it must, then the search over whole folders,
    // then fills that may cut more.
    const std::size_t least = larger_than_a_medium(problem);
    packing p;
    const bool all_waste_fits = fill_folders_in_turn(problem, slack, p);
    if (all_waste_fits) offer(std::move(p));
    if (!settled(best, least) && pack_whole_folders(problem, time_limit_seconds, p)) {
        offer(std::move(p));
    }
    if (!settled(best, least) && !all_waste_fits) fill_with_less_waste(problem, slack, offer);
    // Where no layout kept one cut at each boundary, the larger folders' units as items of their
    // own (it may take the whole time limit again, and its layouts spread those folders widely).
    if (!within_one_cut_a_boundary(best) &&
        pack_whole_folders_by_units(problem, time_limit_seconds, p)) {
        offer(std::move(p));
    }
    packing exact;
    if (fewest_spread_exactly(problem,
                              together_score{best.media, best.spread, best.last_free,
                                             within_one_cut_a_boundary(best)},
                              exact)) {
        // Already in an order the fill replays, the last medium chosen.
        together_result candidate = result_of(order_of(exact, problem), problem);
        if (better(candidate, best)) best = std::move(candidate);
    }
    best.searched_spread = searched_spread;
    best.folders = folders_holding_units(problem);
    if (progress) say_spread(progress, best);
    return best;
}
