// Pool-and-swap local search in the manner of consistent neighbourhood search: every medium
// stays within its capacity; the units without a medium wait in the pool.
#include "global/local_search_refill.hpp"

#include <algorithm>
#include <random>

#include "base/wide_sum.hpp"
#include "global/local_search_pool.hpp"
#include "global/subset_sum.hpp"

namespace {

constexpr std::size_t npos = no_position;
constexpr std::uint64_t random_step_odds = 2;  // one stuck round in this many steps at random
// The subset search that re-fills a medium from its units and the pool.
constexpr std::uint64_t refill_subset_nodes = 2000;
// Pairs of media drawn at random for re-filling when a stuck round re-fills no single medium.
constexpr std::uint64_t pair_refill_tries = 4;

// With the pool stuck, shift free space between media: the move or swap from one medium to
// another that raises the sum of squared loads most (fuller media get fuller, so some medium
// gains room for a pool unit). False when none raises it.
bool consolidate(std::vector<std::vector<std::size_t>>& media, std::vector<std::uint64_t>& load,
                 const std::vector<std::uint64_t>& cap, const std::vector<std::uint64_t>& sizes) {
    // Moves go from lighter to heavier only (below), so no gain is below zero.
    wide_sum best = 0;
    std::size_t from = 0, to = 0, give = 0, take = npos;
    for (std::size_t i = 0; i < media.size(); ++i) {
        for (std::size_t j = 0; j < media.size(); ++j) {
            if (i == j || load[j] < load[i]) continue;  // only lighter to heavier
            const std::uint64_t room = cap[j] - load[j];
            for (std::size_t a = 0; a < media[i].size(); ++a) {
                const std::uint64_t sa = sizes[media[i][a]];
                const auto weigh = [&](std::uint64_t shift, std::size_t b) {
                    const wide_sum gain = wide_sum(shift) * (load[j] - load[i] + wide_sum(shift));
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
    if (best == 0) return false;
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

// Scratch lists of the re-filling steps, kept across rounds.
struct refill_scratch {
    std::vector<std::uint64_t> item, rest_item;
    std::vector<std::size_t> item_unit, rest_unit;
    std::vector<char> keep, rest_keep;
};

// Orders the gathered units largest first (ties by number) and lists their sizes.
void sort_items(refill_scratch& r, const std::vector<std::uint64_t>& sizes) {
    std::sort(r.item_unit.begin(), r.item_unit.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    });
    r.item.resize(r.item_unit.size());
    for (std::size_t i = 0; i < r.item_unit.size(); ++i) r.item[i] = sizes[r.item_unit[i]];
}

// Re-fills medium k with the fullest subset of its units and the pool; true when it gained.
bool repack_medium(medium_pool& s, const std::vector<std::uint64_t>& sizes, search_budget& budget,
                   refill_scratch& r, std::size_t k) {
    r.item_unit = s.media[k];
    r.item_unit.insert(r.item_unit.end(), s.pool.begin(), s.pool.end());
    sort_items(r, sizes);
    std::uint64_t nodes = 0;
    const std::uint64_t best = fullest_subset(r.item, s.cap[k], refill_subset_nodes, r.keep, nodes);
    budget.spend(nodes);
    if (best <= s.load[k]) return false;
    s.media[k].clear();
    s.pool.clear();
    for (std::size_t i = 0; i < r.item_unit.size(); ++i) {
        (r.keep[i] ? s.media[k] : s.pool).push_back(r.item_unit[i]);
    }
    s.pool_sum -= best - s.load[k];
    s.load[k] = best;
    return true;
}

// Re-fills media j and k from their units and the pool, j as full as it can be, then k; true
// when the two together gained.
bool repack_pair(medium_pool& s, const std::vector<std::uint64_t>& sizes, search_budget& budget,
                 refill_scratch& r, std::size_t j, std::size_t k) {
    r.item_unit = s.media[j];
    r.item_unit.insert(r.item_unit.end(), s.media[k].begin(), s.media[k].end());
    r.item_unit.insert(r.item_unit.end(), s.pool.begin(), s.pool.end());
    sort_items(r, sizes);
    std::uint64_t nodes = 0;
    const std::uint64_t first =
        fullest_subset(r.item, s.cap[j], refill_subset_nodes, r.keep, nodes);
    budget.spend(nodes);
    r.rest_unit.clear();
    r.rest_item.clear();
    for (std::size_t i = 0; i < r.item_unit.size(); ++i) {
        if (!r.keep[i]) r.rest_unit.push_back(r.item_unit[i]), r.rest_item.push_back(r.item[i]);
    }
    const std::uint64_t second =
        fullest_subset(r.rest_item, s.cap[k], refill_subset_nodes, r.rest_keep, nodes);
    budget.spend(nodes);
    if (first + second <= s.load[j] + s.load[k]) return false;
    s.media[j].clear();
    s.media[k].clear();
    s.pool.clear();
    for (std::size_t i = 0; i < r.item_unit.size(); ++i) {
        if (r.keep[i]) s.media[j].push_back(r.item_unit[i]);
    }
    for (std::size_t i = 0; i < r.rest_unit.size(); ++i) {
        (r.rest_keep[i] ? s.media[k] : s.pool).push_back(r.rest_unit[i]);
    }
    s.pool_sum -= first + second - s.load[j] - s.load[k];
    s.load[j] = first, s.load[k] = second;
    return true;
}

enum class unstuck { moved, consolidated, nothing, out_of_budget };

// With no exchange that shrinks the pool: fill a medium as full as its units and the pool allow,
// else two media drawn at random, else shift free space between media.
unstuck unstick(medium_pool& s, const std::vector<std::uint64_t>& sizes, search_budget& budget,
                refill_scratch& r, std::mt19937_64& rng, std::uint64_t work) {
    const std::size_t m = s.media.size();
    bool moved = false;
    const std::size_t start = static_cast<std::size_t>(rng() % m);
    for (std::size_t i = 0; i < m && !moved; ++i) {
        moved = repack_medium(s, sizes, budget, r, (start + i) % m);
    }
    for (std::uint64_t tries = 0; tries < pair_refill_tries && !moved && m >= 2; ++tries) {
        const std::size_t j = static_cast<std::size_t>(rng() % m);
        const std::size_t k = (j + 1 + rng() % (m - 1)) % m;
        moved = repack_pair(s, sizes, budget, r, j, k);
    }
    if (moved) return unstuck::moved;
    if (budget.spend(work * m)) return unstuck::out_of_budget;
    return consolidate(s.media, s.load, s.cap, sizes) ? unstuck::consolidated : unstuck::nothing;
}

// Every single unit and pair from the pool that may go back into a medium, by sum.
void list_pool_choices(const medium_pool& s, const std::vector<std::uint64_t>& sizes,
                       const std::vector<std::uint64_t>& pool_barred, std::uint64_t round,
                       std::vector<pool_choice>& choices) {
    choices.clear();
    const std::vector<std::size_t>& pool = s.pool;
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
}

}  // namespace

bool remove_one_medium(packing& p, const std::vector<std::uint64_t>& sizes,
                       const media_capacity& capacity, search_budget& budget,
                       std::uint64_t step_limit, std::uint64_t seed) {
    if (p.media.size() < 2) return false;
    std::mt19937_64 rng(seed);
    medium_pool state = open_medium_pool(p, sizes, capacity, rng);
    // A unit that just left a medium stays in the pool, one that just joined a medium stays
    // there, each for a few rounds: the search cannot undo its last moves at once.
    std::vector<std::uint64_t> pool_barred(sizes.size(), 0), medium_barred(sizes.size(), 0);
    const auto done = [&]() { return pool_settled(state, sizes, capacity, budget); };
    const auto tenure = [&]() { return 1 + rng() % 3; };
    refill_scratch scratch;
    std::vector<pool_choice> choices;
    std::vector<std::size_t> going_in, going_out;
    for (std::uint64_t round = 1; round <= step_limit && !done(); ++round) {
        std::uint64_t work = 1;  // candidates weighed this round, charged to the budget
        for (const auto& held : state.media) work += 1 + held.size() * (held.size() + 1) / 2;
        if (budget.spend(work)) break;
        list_pool_choices(state, sizes, pool_barred, round, choices);
        // Best exchange: a medium gives up none, one or two units and takes the fullest choice
        // that fits (or nothing); the gain is what the pool loses, and may be negative. One
        // exchange drawn at random among all serves for a random step now and then when stuck.
        const auto may_enter = [](const pool_choice&, std::size_t) { return true; };
        const auto may_leave = [&](std::size_t unit) { return medium_barred[unit] <= round; };
        const exchange_pick pick =
            pick_exchange(state, sizes, choices, {true, true}, rng, may_enter, may_leave);
        if (!pick.found || pick.gain <= 0) {
            const unstuck how = unstick(state, sizes, budget, scratch, rng, work);
            if (how == unstuck::out_of_budget) break;
            if (how != unstuck::nothing) continue;
        }
        if (!pick.found) continue;
        // Else the least bad exchange, or now and then the one drawn at random.
        pool_exchange x = pick.best;
        if (pick.gain <= 0 && pick.drawn_among > 0 && rng() % random_step_odds == 0) x = pick.drawn;
        exchange_with_pool(state, sizes, x.medium, x.choice != npos ? &choices[x.choice] : nullptr,
                           x.out1, x.out2, going_in, going_out);
        for (const std::size_t u : going_in) medium_barred[u] = round + tenure();
        for (const std::size_t u : going_out) pool_barred[u] = round + tenure();
    }
    if (!done()) return false;
    p = close_medium_pool(state, capacity);
    return true;
}
