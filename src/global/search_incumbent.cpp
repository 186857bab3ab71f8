// Judging candidates against the best layout and taking them.
#include "global/search_incumbent.hpp"

#include <utility>

// Reduces each heuristic's packing to a fill order, ranks it against the incumbent and keeps the
// better of the two. offer_layout runs the whole path: evaluate_candidate normalizes the packing
// and takes its order, then offer_evaluated compares, stores and reports. The comparison is
// strict, so a tie keeps the layout found first: at 5 media, 300 bytes free beats 200, yet 4 media
// with 0 free beats both.
bool better(const fill_order& a, const fill_order& b) {
    return a.media < b.media || (a.media == b.media && a.last_free > b.last_free);
}

// Reads the keeper's sizes, capacity and zero units but not its best, so evaluating changes
// nothing in the search. Normalizing comes first because the order is taken from the normalized
// packing.
incumbent evaluate_candidate(packing layout, const incumbent_keeper& keeper) {
    normalize_packing(layout, keeper.sizes, keeper.capacity);
    return {order_of_packing(layout, keeper.zero_units, keeper.sizes, keeper.capacity)};
}

// Every call replays the order, since no packing is stored.
packing layout_of(const incumbent& c, const incumbent_keeper& keeper) {
    return replay_packing(c.fill.order, keeper.sizes, keeper.capacity);
}

bool offer_evaluated(incumbent_keeper& keeper, incumbent candidate, layout_heuristic by,
                     std::uint64_t step) {
    // Leaving before any write matters: a tie must not move best_at_step, which the effort rule
    // counts as progress.
    if (!better(candidate.fill, keeper.best.fill)) return false;
    keeper.best = std::move(candidate);
    keeper.best_by = by;
    keeper.best_at_step = step;
    // An empty say would throw when called. The line is built from keeper.best because candidate
    // has been moved from.
    if (keeper.say) keeper.say(layout_line(keeper.best.fill, by));
    return true;
}

bool offer_layout(incumbent_keeper& keeper, packing layout, layout_heuristic by,
                  std::uint64_t step) {
    return offer_evaluated(keeper, evaluate_candidate(std::move(layout), keeper), by, step);
}

std::wstring layout_line(const fill_order& f, layout_heuristic by) {
    // The progress wording groups the heuristics as the user sees them.
    const wchar_t* how = L"local search";
    switch (by) {
        case layout_heuristic::first_fit_decreasing:
        case layout_heuristic::best_fit_decreasing:
            how = L"first-fit and best-fit decreasing";
            break;
        case layout_heuristic::minimum_bin_slack:
            how = L"minimum bin slack";
            break;
        case layout_heuristic::exact_search:
        case layout_heuristic::last_medium_exact:
            how = L"exact search";
            break;
        case layout_heuristic::repacking:
            how = L"re-packing";
            break;
        case layout_heuristic::relaxation:
        case layout_heuristic::relaxation_dive:
            how = L"linear relaxation";
            break;
        // These keep the initial wording, "local search".
        case layout_heuristic::exchanges:
        case layout_heuristic::refilling:
        case layout_heuristic::fullest_in_turn:
        case layout_heuristic::last_medium_moves:
        case layout_heuristic::last_medium_refill:
        case layout_heuristic::lightest_set_last:
            break;
    }
    // With 3 media, 1024 bytes free and relaxation: "layout: 3 media, 1024 bytes free on the last
    // (linear relaxation)".
    return L"layout: " + std::to_wstring(f.media) + L" media, " + std::to_wstring(f.last_free) +
           L" bytes free on the last (" + how + L")";
}

const char* heuristic_name(layout_heuristic h) {
    switch (h) {
        case layout_heuristic::first_fit_decreasing:
            return "first-fit decreasing";
        case layout_heuristic::best_fit_decreasing:
            return "best-fit decreasing";
        case layout_heuristic::minimum_bin_slack:
            return "minimum bin slack";
        case layout_heuristic::exact_search:
            return "exact search";
        case layout_heuristic::exchanges:
            return "exchanges";
        case layout_heuristic::refilling:
            return "re-filling";
        case layout_heuristic::repacking:
            return "re-packing";
        case layout_heuristic::relaxation:
            return "linear relaxation";
        case layout_heuristic::relaxation_dive:
            return "relaxation dive";
        case layout_heuristic::last_medium_moves:
            return "last-medium moves";
        case layout_heuristic::last_medium_refill:
            return "last-medium re-filling";
        case layout_heuristic::fullest_in_turn:
            return "media filled in turn";
        case layout_heuristic::last_medium_exact:
            return "last-medium exact search";
        case layout_heuristic::lightest_set_last:
            return "lightest set last";
    }
    // Reached only by a value outside the enumerators; callers get an empty string, not null.
    return "";
}
