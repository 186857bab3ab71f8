// Moves and one-for-one swaps from the last medium, best gain first.
#include "global/last_medium_moves.hpp"

#include <algorithm>
#include <set>
#include <utility>

// Hill climbing on the load of the last medium: each round scans its units against every earlier
// medium, then applies the one move or swap with the largest gain. The sorted sets and free space
// mirror the earlier media and are updated with each change, so no round rebuilds them. Every
// applied change gains at least one byte, so the rounds end.
bool lighten_last_medium(packing& p, const std::vector<std::uint64_t>& sizes,
                         const media_capacity& capacity, search_budget& budget) {
    auto& media = p.media;
    if (media.size() < 2) return false;
    const std::size_t last = media.size() - 1;
    using entry = std::pair<std::uint64_t, std::size_t>;  // (size, unit)
    // The unit number in each entry keeps units of equal size apart.
    std::vector<std::set<entry>> held(last);
    std::vector<std::uint64_t> left(last);
    for (std::size_t k = 0; k < last; ++k) {
        for (const std::size_t u : media[k]) held[k].insert({sizes[u], u});
        left[k] = capacity.of(k) - medium_load(media[k], sizes);
    }
    bool lighter = false;
    while (!budget.spend()) {
        std::uint64_t best_gain = 0;
        std::size_t best_pos = 0, best_medium = 0;
        bool best_is_swap = false;
        entry best_out{0, 0};
        for (std::size_t pos = 0; pos < media[last].size(); ++pos) {
            const std::uint64_t a = sizes[media[last][pos]];
            // Unit a can gain at most its own size.
            if (a <= best_gain) continue;
            for (std::size_t k = 0; k < last; ++k) {
                if (left[k] >= a) {
                    if (a > best_gain) {
                        best_gain = a, best_pos = pos, best_medium = k, best_is_swap = false;
                    }
                    // Moving a whole beats any swap with this medium, so none is looked up.
                    continue;
                }
                // The smallest unit b of k with a - b <= left[k] gains a - b.
                const auto it = held[k].lower_bound({a - left[k], 0});
                if (it == held[k].end() || it->first >= a) continue;
                if (a - it->first > best_gain) {
                    best_gain = a - it->first, best_pos = pos, best_medium = k;
                    best_is_swap = true, best_out = *it;
                }
            }
            // The best change found so far is still applied below.
            if (budget.spend(last)) break;
        }
        if (best_gain == 0) break;
        const std::size_t unit = media[last][best_pos];
        media[last].erase(media[last].begin() + static_cast<std::ptrdiff_t>(best_pos));
        auto& target = media[best_medium];
        target.push_back(unit);
        held[best_medium].insert({sizes[unit], unit});
        // Before a swap this may wrap below zero; adding the outgoing size corrects it: 4 - 10 + 7
        // = 1.
        left[best_medium] -= sizes[unit];
        if (best_is_swap) {
            target.erase(std::find(target.begin(), target.end(), best_out.second));
            held[best_medium].erase(best_out);
            left[best_medium] += best_out.first;
            media[last].push_back(best_out.second);
        }
        lighter = true;
    }
    if (lighter) normalize_packing(p, sizes, capacity);
    return lighter;
}
