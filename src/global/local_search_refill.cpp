// Pool-and-swap local search in the manner of consistent neighbourhood search: every medium
// stays within its capacity; the units without a medium wait in the pool.
#include "global/local_search_refill.hpp"

#include <algorithm>
#include <random>

#include "global/local_search_pool.hpp"
#include "global/subset_sum.hpp"

namespace {

constexpr std::size_t npos = no_position;
constexpr std::uint64_t random_step_odds = 2;  // one stuck round in this many steps at random
// The subset search that re-fills a medium from its units and the pool.
constexpr std::uint64_t refill_subset_nodes = 2000;

// With the pool stuck, shift free space between media: the move or swap from one medium to
// another that raises the sum of squared loads most (fuller media get fuller, so some medium
// gains room for a pool unit). False when none raises it.
bool consolidate(std::vector<std::vector<std::size_t>>& media, std::vector<std::uint64_t>& load,
                 const std::vector<std::uint64_t>& cap, const std::vector<std::uint64_t>& sizes) {
    using wide = __int128;
    wide best = 0;
    std::size_t from = 0, to = 0, give = 0, take = npos;
    for (std::size_t i = 0; i < media.size(); ++i) {
        for (std::size_t j = 0; j < media.size(); ++j) {
            if (i == j || load[j] < load[i]) continue;  // only lighter to heavier
            const std::uint64_t room = cap[j] - load[j];
            for (std::size_t a = 0; a < media[i].size(); ++a) {
                const std::uint64_t sa = sizes[media[i][a]];
                const auto weigh = [&](std::uint64_t shift, std::size_t b) {
                    const wide gain = wide(shift) * (wide(load[j]) - wide(load[i]) + wide(shift));
                    if (gain > best) best = gain, from = i, to = j, give = a, take = b;
                };
                if (sa <= room) weigh(sa, npos);
                for (std::size_t b = 0; b < media[j].size(); ++b) {
                    const std::uint64_t sb = sizes[media[j][b]];
                    if (sb < sa && sa - sb <= room) weigh(sa - sb, b);
                }
            }
        }
    }
    if (best <= 0) return false;
    const std::size_t unit = media[from][give];
    media[from].erase(media[from].begin() + static_cast<std::ptrdiff_t>(give));
    load[from] -= sizes[unit];
    if (take != npos) {
        const std::size_t back = media[to][take];
        media[to].erase(media[to].begin() + static_cast<std::ptrdiff_t>(take));
        load[to] -= sizes[back];
        media[from].push_back(back);
        load[from] += sizes[back];
    }
    media[to].push_back(unit);
    load[to] += sizes[unit];
    return true;
}

}  // namespace

bool remove_one_medium(packing& p, const std::vector<std::uint64_t>& sizes,
                       const packing_shape& shape, search_budget& budget, std::uint64_t step_limit,
                       std::uint64_t seed) {
    const std::size_t m = p.media.size();
    if (m < 2) return false;
    std::mt19937_64 rng(seed);
    medium_pool state = open_medium_pool(p, sizes, shape, rng);
    auto& media = state.media;
    auto& load = state.load;
    const auto& cap = state.cap;
    auto& pool = state.pool;
    auto& pool_sum = state.pool_sum;
    // A unit that just left a medium stays in the pool, one that just joined a medium stays
    // there, each for a few rounds: the search cannot undo its last moves at once.
    std::vector<std::uint64_t> pool_barred(sizes.size(), 0), medium_barred(sizes.size(), 0);
    const auto done = [&]() { return pool_settled(state, sizes, shape, budget); };
    const auto tenure = [&]() { return 1 + rng() % 3; };

    // Re-fills medium k with the fullest subset of its units and the pool; true when it gained.
    std::vector<std::uint64_t> item;
    std::vector<std::size_t> item_unit;
    std::vector<char> keep;
    // Orders the gathered units largest first (ties by number) and lists their sizes.
    const auto sort_items = [&]() {
        std::sort(item_unit.begin(), item_unit.end(), [&](std::size_t a, std::size_t b) {
            return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
        });
        item.resize(item_unit.size());
        for (std::size_t i = 0; i < item_unit.size(); ++i) item[i] = sizes[item_unit[i]];
    };
    const auto repack_medium = [&](std::size_t k) {
        item_unit = media[k];
        item_unit.insert(item_unit.end(), pool.begin(), pool.end());
        sort_items();
        std::uint64_t nodes = 0;
        const std::uint64_t best = fullest_subset(item, cap[k], refill_subset_nodes, keep, nodes);
        budget.spend(nodes);
        if (best <= load[k]) return false;
        media[k].clear();
        pool.clear();
        for (std::size_t i = 0; i < item_unit.size(); ++i) {
            (keep[i] ? media[k] : pool).push_back(item_unit[i]);
        }
        pool_sum -= best - load[k];
        load[k] = best;
        return true;
    };

    // Re-fills media j and k from their units and the pool, j as full as it can be, then k;
    // true when the two together gained.
    std::vector<std::uint64_t> rest_item;
    std::vector<std::size_t> rest_unit;
    std::vector<char> rest_keep;
    const auto repack_pair = [&](std::size_t j, std::size_t k) {
        item_unit = media[j];
        item_unit.insert(item_unit.end(), media[k].begin(), media[k].end());
        item_unit.insert(item_unit.end(), pool.begin(), pool.end());
        sort_items();
        std::uint64_t nodes = 0;
        const std::uint64_t first = fullest_subset(item, cap[j], refill_subset_nodes, keep, nodes);
        budget.spend(nodes);
        rest_unit.clear();
        rest_item.clear();
        for (std::size_t i = 0; i < item_unit.size(); ++i) {
            if (!keep[i]) rest_unit.push_back(item_unit[i]), rest_item.push_back(item[i]);
        }
        const std::uint64_t second =
            fullest_subset(rest_item, cap[k], refill_subset_nodes, rest_keep, nodes);
        budget.spend(nodes);
        if (first + second <= load[j] + load[k]) return false;
        media[j].clear();
        media[k].clear();
        pool.clear();
        for (std::size_t i = 0; i < item_unit.size(); ++i) {
            if (keep[i]) media[j].push_back(item_unit[i]);
        }
        for (std::size_t i = 0; i < rest_unit.size(); ++i) {
            (rest_keep[i] ? media[k] : pool).push_back(rest_unit[i]);
        }
        pool_sum -= first + second - load[j] - load[k];
        load[j] = first, load[k] = second;
        return true;
    };

    std::vector<std::size_t> going_in, going_out;
    for (std::uint64_t round = 1; round <= step_limit && !done(); ++round) {
        std::uint64_t work = 1;  // candidates weighed this round, charged to the budget
        for (const auto& held : media) work += 1 + held.size() * (held.size() + 1) / 2;
        if (budget.spend(work)) break;
        // Every single unit and pair from the pool that may go back into a medium, by sum.
        std::vector<pool_choice> choices;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            if (pool_barred[pool[i]] > round) continue;
            choices.push_back({sizes[pool[i]], i, npos});
            for (std::size_t j = i + 1; j < pool.size(); ++j) {
                if (pool_barred[pool[j]] > round) continue;
                choices.push_back({sizes[pool[i]] + sizes[pool[j]], i, j});
            }
        }
        std::sort(choices.begin(), choices.end(),
                  [](const pool_choice& a, const pool_choice& b) { return a.sum < b.sum; });
        // Best exchange: a medium gives up none, one or two units and takes the fullest choice
        // that fits (or nothing); the gain is what the pool loses, and may be negative. One
        // exchange drawn at random among all serves for a random step now and then when stuck.
        const auto may_enter = [](const pool_choice&, std::size_t) { return true; };
        const auto may_leave = [&](std::size_t unit) { return medium_barred[unit] <= round; };
        const exchange_pick pick =
            pick_exchange(state, sizes, choices, {true, true}, rng, may_enter, may_leave);
        const bool have = pick.found;
        const std::int64_t best_gain = pick.gain;
        if (!have || best_gain <= 0) {
            // Stuck: fill a medium as full as its units and the pool allow, else shift free
            // space between media, else take the least bad exchange.
            bool moved = false;
            const std::size_t start = static_cast<std::size_t>(rng() % media.size());
            for (std::size_t i = 0; i < media.size() && !moved; ++i) {
                moved = repack_medium((start + i) % media.size());
            }
            for (int tries = 0; tries < 4 && !moved && media.size() >= 2; ++tries) {
                const std::size_t j = static_cast<std::size_t>(rng() % media.size());
                const std::size_t k = (j + 1 + rng() % (media.size() - 1)) % media.size();
                moved = repack_pair(j, k);
            }
            if (moved) continue;
            if (budget.spend(work * media.size())) break;
            if (consolidate(media, load, cap, sizes)) continue;
        }
        if (!have) continue;
        pool_exchange x = pick.best;
        if (best_gain <= 0 && pick.drawn_among > 0 && rng() % random_step_odds == 0) x = pick.drawn;
        exchange_with_pool(state, sizes, x.medium, x.choice != npos ? &choices[x.choice] : nullptr,
                           x.out1, x.out2, going_in, going_out);
        for (const std::size_t u : going_in) medium_barred[u] = round + tenure();
        for (const std::size_t u : going_out) pool_barred[u] = round + tenure();
    }
    if (!done()) return false;
    p = close_medium_pool(state, shape);
    return true;
}
