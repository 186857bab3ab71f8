// Re-filling earlier media from their units and the last medium's, by the subset-sum routine.
#include "global/last_medium_refill.hpp"

#include <algorithm>

#include "global/subset_sum.hpp"

namespace {

struct refill_state {
    packing& p;
    const std::vector<std::uint64_t>& sizes;
    const media_capacity& capacity;
    search_budget& budget;
    std::uint64_t subset_nodes;
    std::vector<std::size_t> unit;
    std::vector<std::uint64_t> item;
    std::vector<char> keep;
};

// Gathers the units of the given media, largest first.
void gather(refill_state& s, std::initializer_list<std::size_t> media) {
    s.unit.clear();
    for (const std::size_t k : media) {
        s.unit.insert(s.unit.end(), s.p.media[k].begin(), s.p.media[k].end());
    }
    std::sort(s.unit.begin(), s.unit.end(), [&](std::size_t a, std::size_t b) {
        return s.sizes[a] != s.sizes[b] ? s.sizes[a] > s.sizes[b] : a < b;
    });
    s.item.resize(s.unit.size());
    for (std::size_t i = 0; i < s.unit.size(); ++i) s.item[i] = s.sizes[s.unit[i]];
}

// Fills medium k as full as it can from the gathered units; the rest go to medium rest. The
// units must be those of k and rest (and of no other medium). Returns k's new load.
std::uint64_t fill_from_gathered(refill_state& s, std::size_t k, std::size_t rest) {
    std::uint64_t nodes = 0;
    const std::uint64_t best =
        fullest_subset(s.item, s.capacity.of(k), s.subset_nodes, s.keep, nodes);
    s.budget.spend(nodes + s.unit.size());
    s.p.media[k].clear();
    s.p.media[rest].clear();
    for (std::size_t i = 0; i < s.unit.size(); ++i) {
        s.p.media[s.keep[i] ? k : rest].push_back(s.unit[i]);
    }
    return best;
}

// Medium k re-filled from its units and the last medium's, when that makes k fuller.
bool refill_pair(refill_state& s, std::size_t k, std::size_t last) {
    const std::uint64_t before = medium_load(s.p.media[k], s.sizes);
    gather(s, {k, last});
    std::uint64_t nodes = 0;
    const std::uint64_t best =
        fullest_subset(s.item, s.capacity.of(k), s.subset_nodes, s.keep, nodes);
    s.budget.spend(nodes + s.unit.size());
    if (best <= before) return false;
    fill_from_gathered(s, k, last);
    return true;
}

// Media j and k re-filled from their units and the last medium's: j as full as it can be, then
// k, the rest on the last; kept when j and k together got fuller.
bool refill_triple(refill_state& s, std::size_t j, std::size_t k, std::size_t last) {
    const std::vector<std::vector<std::size_t>> saved{s.p.media[j], s.p.media[k], s.p.media[last]};
    const std::uint64_t before = medium_load(saved[0], s.sizes) + medium_load(saved[1], s.sizes);
    gather(s, {j, k, last});
    s.p.media[k].clear();
    const std::uint64_t first = fill_from_gathered(s, j, last);
    gather(s, {k, last});
    const std::uint64_t second = fill_from_gathered(s, k, last);
    if (first + second > before) return true;
    s.p.media[j] = saved[0], s.p.media[k] = saved[1], s.p.media[last] = saved[2];
    return false;
}

}  // namespace

bool refill_before_last(packing& p, const std::vector<std::uint64_t>& sizes,
                        const media_capacity& capacity, search_budget& budget,
                        std::uint64_t allowance, std::uint64_t subset_nodes) {
    if (p.media.size() < 2) return false;
    const std::size_t last = p.media.size() - 1;
    const std::uint64_t first_step = budget.steps();
    const auto spent = [&]() {
        return budget.expired() || budget.steps() - first_step >= allowance;
    };
    // With few media each subset search may take a larger share of the allowance.
    refill_state s{p,  sizes, capacity, budget, std::max(subset_nodes, allowance / (4 * last)),
                   {}, {},    {}};
    bool lighter = false;
    for (bool gained = true; gained && !spent();) {
        gained = false;
        for (std::size_t k = 0; k < last && !spent(); ++k) gained |= refill_pair(s, k, last);
        for (std::size_t j = 0; j < last && !gained && !spent(); ++j) {
            for (std::size_t k = j + 1; k < last && !gained && !spent(); ++k) {
                gained = refill_triple(s, j, k, last);
            }
        }
        lighter |= gained;
    }
    if (lighter) normalize_packing(p, sizes, capacity);
    return lighter;
}
