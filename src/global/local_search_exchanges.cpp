// The exchange-only pool search. Unlike remove_one_medium it never re-fills whole media, so a
// round costs a few operations per medium and the search takes many more rounds in the same time.
#include "global/local_search_exchanges.hpp"

#include <algorithm>
#include <random>

#include "global/local_search_pool.hpp"

namespace {

constexpr std::size_t npos = no_position;

// How long a moved unit stays put: the base plus a seeded spread, so that cycles break up.
constexpr std::uint64_t tenure_base = 7, tenure_spread = 5;

}  // namespace

bool remove_one_medium_by_swaps(packing& p, const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity, search_budget& budget,
                                std::uint64_t round_limit, std::uint64_t seed) {
    if (p.media.size() < 2) return false;
    std::mt19937_64 rng(seed);
    medium_pool state = open_medium_pool(p, sizes, capacity, rng);
    auto& media = state.media;
    auto& pool = state.pool;
    const std::size_t kept = media.size();
    // A unit that joined a medium stays there until stay_until; one that left medium k may not
    // go back to k before return_after.
    std::vector<std::uint64_t> stay_until(sizes.size(), 0), return_after(sizes.size(), 0);
    std::vector<std::size_t> left_medium(sizes.size(), npos);
    const auto barred_from = [&](std::size_t unit, std::size_t k, std::uint64_t round) {
        return left_medium[unit] == k && return_after[unit] > round;
    };
    const auto tenure = [&]() { return tenure_base + rng() % tenure_spread; };
    std::vector<pool_choice> choices;
    std::vector<std::size_t> going_in, going_out;
    bool settled = false;
    for (std::uint64_t round = 1; round <= round_limit; ++round) {
        if (state.pool_sum <= (state.removed - 1) * capacity.others &&
            pool_settled(state, sizes, capacity, budget)) {
            settled = true;
            break;
        }
        if (budget.spend(kept)) break;
        choices.clear();
        for (std::size_t i = 0; i < pool.size(); ++i) {
            choices.push_back({sizes[pool[i]], i, npos});
            for (std::size_t j = i + 1; j < pool.size(); ++j) {
                choices.push_back({sizes[pool[i]] + sizes[pool[j]], i, j});
            }
        }
        std::sort(choices.begin(), choices.end(), [](const pool_choice& a, const pool_choice& b) {
            return a.sum != b.sum ? a.sum < b.sum
                                  : (a.first != b.first ? a.first < b.first : a.second < b.second);
        });
        // A unit may not go back to the medium it just left, nor leave one it just joined.
        const auto may_enter = [&](const pool_choice& c, std::size_t k) {
            return !barred_from(pool[c.first], k, round) &&
                   (c.second == npos || !barred_from(pool[c.second], k, round));
        };
        const auto may_leave = [&](std::size_t unit) { return stay_until[unit] <= round; };
        const exchange_pick pick =
            pick_exchange(state, sizes, choices, {}, rng, may_enter, may_leave);
        if (!pick.found) continue;
        const pool_exchange& x = pick.best;
        exchange_with_pool(state, sizes, x.medium, &choices[x.choice], x.out1, x.out2, going_in,
                           going_out);
        for (const std::size_t u : going_in) stay_until[u] = round + tenure();
        for (const std::size_t u : going_out) {
            left_medium[u] = x.medium;
            return_after[u] = round + tenure();
        }
    }
    if (!settled) return false;
    p = close_medium_pool(state, capacity);
    return true;
}
