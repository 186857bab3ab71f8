// Opening, testing and closing the pool of the searches for one medium fewer.
#include "global/local_search_pool.hpp"

#include <algorithm>

#include "global/subset_sum.hpp"

namespace {

// The subset search that splits a pool of two media's units.
constexpr std::uint64_t split_subset_nodes = 2000;

}  // namespace

// Medium index 0 never enters later, so the first medium is kept and stays at index 0 of s.media.
// The packing p is only read here: the search works on copies, and giving up leaves the caller's
// packing as it was.
medium_pool open_medium_pool(const packing& p, const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity, std::mt19937_64& rng) {
    const std::size_t m = p.media.size();
    std::vector<std::size_t> later(m - 1);
    for (std::size_t k = 1; k < m; ++k) later[k - 1] = k;
    // The stable sort leaves media of equal load in index order, so the pool depends only on the
    // input and the generator's state.
    std::stable_sort(later.begin(), later.end(), [&](std::size_t a, std::size_t b) {
        return medium_load(p.media[a], sizes) < medium_load(p.media[b], sizes);
    });
    medium_pool s;
    // Three media go (two with only three in all) and their units must end up on two: a pool
    // that only has to split in two is far easier to settle than one that must fit one medium.
    s.removed = std::min<std::size_t>(3, later.size());
    // later[0], the lightest, always goes. With six media in later, the second is drawn from
    // positions 1 to 4 and the third from positions 2 to 5.
    for (std::size_t r = 1; r < s.removed; ++r) {
        const std::size_t reach = std::min<std::size_t>(later.size() - r, 4);
        std::swap(later[r], later[r + static_cast<std::size_t>(rng() % reach)]);
    }
    const auto out_begin = later.begin(), out_end = later.begin() + s.removed;
    for (std::size_t k = 0; k < m; ++k) {
        if (std::find(out_begin, out_end, k) != out_end) {
            s.pool.insert(s.pool.end(), p.media[k].begin(), p.media[k].end());
        } else {
            s.media.push_back(p.media[k]);
        }
    }
    s.load.resize(s.media.size());
    s.cap.resize(s.media.size());
    for (std::size_t k = 0; k < s.media.size(); ++k) {
        s.load[k] = medium_load(s.media[k], sizes);
        s.cap[k] = capacity.of(k);
    }
    for (const std::size_t u : s.pool) s.pool_sum += sizes[u];
    return s;
}

// All positions refer to the state before the call, so outgoing units are erased before incoming
// ones are appended. Afterwards pool positions have shifted, and a choice list built earlier no
// longer matches.
void exchange_with_pool(medium_pool& s, const std::vector<std::uint64_t>& sizes, std::size_t k,
                        const pool_choice* in, std::size_t out1, std::size_t out2,
                        std::vector<std::size_t>& going_in, std::vector<std::size_t>& going_out) {
    going_in.clear();
    going_out.clear();
    if (in != nullptr) {
        going_in.push_back(s.pool[in->first]);
        if (in->second != no_position) {
            going_in.push_back(s.pool[in->second]);
            // The second position goes first because erasing it leaves the smaller one valid: from
            // pool {7, 4, 9} with choice 0 and 2, erasing 2 and then 0 leaves {4}.
            s.pool.erase(s.pool.begin() + static_cast<std::ptrdiff_t>(in->second));
        }
        s.pool.erase(s.pool.begin() + static_cast<std::ptrdiff_t>(in->first));
    }
    std::vector<std::size_t>& held = s.media[k];
    // The later position first, so the earlier one still points at its unit.
    for (const std::size_t out : {out2, out1}) {
        if (out == no_position) continue;
        going_out.push_back(held[out]);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(out));
    }
    for (const std::size_t u : going_in) {
        held.push_back(u);
        s.load[k] += sizes[u];
        s.pool_sum -= sizes[u];
    }
    for (const std::size_t u : going_out) {
        s.pool.push_back(u);
        s.load[k] -= sizes[u];
        s.pool_sum += sizes[u];
    }
}

// Sorting reorders the pool, and split_keep is indexed by that order, so the pool must not change
// between a true result and close_medium_pool.
bool pool_settled(medium_pool& s, const std::vector<std::uint64_t>& sizes,
                  const media_capacity& capacity, search_budget& budget) {
    if (s.pool.empty() || (s.removed == 2 && s.pool_sum <= capacity.others)) return true;
    if (s.removed != 3 || s.pool_sum > 2 * capacity.others) return false;
    std::sort(s.pool.begin(), s.pool.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    });
    std::vector<std::uint64_t> item(s.pool.size());
    for (std::size_t i = 0; i < s.pool.size(); ++i) item[i] = sizes[s.pool[i]];
    std::uint64_t nodes = 0;
    // The fullest part leaves the smallest rest, so one subset decides. With others = 10, units 6,
    // 5, 4, 3 give 10 and leave 8, which fits; units 6, 6, 6 give 6 and leave 12, which does not.
    const std::uint64_t part =
        fullest_subset(item, capacity.others, split_subset_nodes, s.split_keep, nodes);
    budget.spend(nodes);
    return s.pool_sum - part <= capacity.others;
}

packing close_medium_pool(medium_pool& s, const media_capacity& capacity) {
    // A pool that fits one medium stays whole, so no empty medium is added, and split_keep is not
    // read after an early return on an empty pool.
    if (s.removed == 3 && s.pool_sum > capacity.others) {
        std::vector<std::size_t> part, rest;
        for (std::size_t i = 0; i < s.pool.size(); ++i) {
            (s.split_keep[i] ? part : rest).push_back(s.pool[i]);
        }
        s.media.push_back(std::move(part));
        s.pool = std::move(rest);
    }
    if (!s.pool.empty()) s.media.push_back(std::move(s.pool));
    packing p;
    // The media are moved out, so s cannot be searched further.
    p.media = std::move(s.media);
    return p;
}
