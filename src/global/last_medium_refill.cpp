// Re-filling each earlier medium from its units and the last medium's, by the subset-sum routine.
#include "global/last_medium_refill.hpp"

#include <algorithm>

#include "global/subset_sum.hpp"

bool refill_before_last(packing& p, const std::vector<std::uint64_t>& sizes,
                        const packing_shape& shape, search_budget& budget, std::uint64_t allowance,
                        std::uint64_t subset_nodes) {
    auto& media = p.media;
    if (media.size() < 2) return false;
    const std::size_t last = media.size() - 1;
    const std::uint64_t first_step = budget.steps();
    const auto larger_first = [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    };
    std::vector<std::size_t> unit;
    std::vector<std::uint64_t> item;
    std::vector<char> keep;
    bool lighter = false;
    for (bool gained = true; gained;) {
        gained = false;
        for (std::size_t k = 0; k < last; ++k) {
            if (budget.expired() || budget.steps() - first_step >= allowance) break;
            unit = media[k];
            unit.insert(unit.end(), media[last].begin(), media[last].end());
            std::sort(unit.begin(), unit.end(), larger_first);
            item.resize(unit.size());
            for (std::size_t i = 0; i < unit.size(); ++i) item[i] = sizes[unit[i]];
            std::uint64_t nodes = 0;
            const std::uint64_t best =
                fullest_subset(item, shape.capacity(k), subset_nodes, keep, nodes);
            budget.spend(nodes + unit.size());
            if (best <= medium_load(media[k], sizes)) continue;
            media[k].clear();
            media[last].clear();
            for (std::size_t i = 0; i < unit.size(); ++i) {
                media[keep[i] ? k : last].push_back(unit[i]);
            }
            gained = lighter = true;
        }
    }
    if (lighter) normalize_packing(p, sizes, shape);
    return lighter;
}
