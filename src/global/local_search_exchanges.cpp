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
                                const packing_shape& shape, search_budget& budget,
                                std::uint64_t round_limit, std::uint64_t seed) {
    if (p.media.size() < 2) return false;
    std::mt19937_64 rng(seed);
    medium_pool state = open_medium_pool(p, sizes, shape, rng);
    auto& media = state.media;
    auto& load = state.load;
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
        if (state.pool_sum <= (state.removed - 1) * shape.media_free &&
            pool_settled(state, sizes, shape, budget)) {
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
        // The best exchange: most bytes out of the pool, then more units left in it (small units
        // settle more easily), then a seeded draw among equals.
        bool have = false;
        std::int64_t best_gain = 0;
        long best_spread = 0;
        std::uint64_t ties = 0;
        std::size_t best_medium = 0, best_out1 = npos, best_out2 = npos, best_choice = 0;
        for (std::size_t k = 0; k < kept; ++k) {
            const std::vector<std::size_t>& held = media[k];
            const std::uint64_t room = state.cap[k] - load[k];
            const auto consider = [&](std::size_t out1, std::size_t out2, std::uint64_t out_sum) {
                auto it = std::upper_bound(
                    choices.begin(), choices.end(), room + out_sum,
                    [](std::uint64_t v, const pool_choice& c) { return v < c.sum; });
                // The fullest choice that fits and may go to this medium.
                for (; it != choices.begin(); --it) {
                    const pool_choice& c = *(it - 1);
                    if (!barred_from(pool[c.first], k, round) &&
                        (c.second == npos || !barred_from(pool[c.second], k, round))) {
                        break;
                    }
                }
                if (it == choices.begin()) return;
                const pool_choice& c = *(it - 1);
                const std::int64_t gain =
                    static_cast<std::int64_t>(c.sum) - static_cast<std::int64_t>(out_sum);
                if (out1 == npos && gain <= 0) return;
                if (gain == 0) {
                    // The same sizes both ways would change nothing.
                    const bool two_in = c.second != npos, two_out = out2 != npos;
                    const std::uint64_t in_first = sizes[pool[c.first]];
                    if (two_in == two_out && (in_first == sizes[held[out1]] ||
                                              (two_out && in_first == sizes[held[out2]]))) {
                        return;
                    }
                }
                const long spread = (out1 != npos) + (out2 != npos) - 1 - (c.second != npos);
                if (!have || gain > best_gain || (gain == best_gain && spread > best_spread)) {
                    ties = 1;
                } else if (gain == best_gain && spread == best_spread) {
                    if (rng() % ++ties != 0) return;
                } else {
                    return;
                }
                have = true, best_gain = gain, best_spread = spread;
                best_medium = k, best_out1 = out1, best_out2 = out2;
                best_choice = static_cast<std::size_t>(it - 1 - choices.begin());
            };
            consider(npos, npos, 0);
            for (std::size_t a = 0; a < held.size(); ++a) {
                if (stay_until[held[a]] > round) continue;
                consider(a, npos, sizes[held[a]]);
                for (std::size_t b = a + 1; b < held.size(); ++b) {
                    if (stay_until[held[b]] > round) continue;
                    consider(a, b, sizes[held[a]] + sizes[held[b]]);
                }
            }
        }
        if (!have) continue;
        exchange_with_pool(state, sizes, best_medium, &choices[best_choice], best_out1, best_out2,
                           going_in, going_out);
        for (const std::size_t u : going_in) stay_until[u] = round + tenure();
        for (const std::size_t u : going_out) {
            left_medium[u] = best_medium;
            return_after[u] = round + tenure();
        }
    }
    if (!settled) return false;
    p = close_medium_pool(state, shape);
    return true;
}
