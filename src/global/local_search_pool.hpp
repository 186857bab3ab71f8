// The state of the pool searches for one medium fewer: the media kept, each within its size, and
// the pool of units taken off the media removed, which must end up on one medium fewer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

struct medium_pool {
    std::vector<std::vector<std::size_t>> media;  // medium 1 stays first
    std::vector<std::uint64_t> load, cap;
    std::vector<std::size_t> pool;
    std::uint64_t pool_sum = 0;
    std::size_t removed = 0;       // media emptied into the pool; the pool must fit removed - 1
    std::vector<char> split_keep;  // set by pool_settled: the pool's part for one medium
};

// No position: the second unit of a single-unit choice, or no unit moved one way.
constexpr std::size_t no_position = static_cast<std::size_t>(-1);

// A unit or a pair of units of the pool, by their positions there.
struct pool_choice {
    std::uint64_t sum;
    std::size_t first, second;  // first < second, or second == no_position for a single unit
};

// Moves the pool's units of in (none when in is null) onto medium k and the units at positions
// out1 < out2 of medium k (either may be no_position) into the pool, keeping loads and the pool's
// sum. going_in and going_out get the units moved each way.
void exchange_with_pool(medium_pool& s, const std::vector<std::uint64_t>& sizes, std::size_t k,
                        const pool_choice* in, std::size_t out1, std::size_t out2,
                        std::vector<std::size_t>& going_in, std::vector<std::size_t>& going_out);

// Empties the lightest of media 2..m into the pool, with up to two more drawn by rng from the next
// few lightest, so that restarts begin from other pools. p must hold at least two media.
medium_pool open_medium_pool(const packing& p, const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity, std::mt19937_64& rng);

// True when the pool fits the media removed less one. For two, the pool is sorted and
// split_keep marks its fullest part within one medium, whose rest must fit another.
bool pool_settled(medium_pool& s, const std::vector<std::uint64_t>& sizes,
                  const media_capacity& capacity, search_budget& budget);

// After pool_settled: the media kept and the pool's media, one fewer than before.
packing close_medium_pool(medium_pool& s, const media_capacity& capacity);

// An exchange between medium `medium` and the pool: the units at out1, out2 of the medium (either
// may be no_position) for the choice at `choice` (no_position for nothing in).
struct pool_exchange {
    std::size_t medium = 0, out1 = no_position, out2 = no_position, choice = no_position;
};

// What pick_exchange found: the best exchange and, when asked for, one drawn among all that take
// units out of a medium.
struct exchange_pick {
    bool found = false;
    std::int64_t gain = 0;  // bytes the pool loses; may be negative
    pool_exchange best;
    std::uint64_t drawn_among = 0;
    pool_exchange drawn;
};

struct exchange_rules {
    bool nothing_in = false;  // a medium may give units to the pool and take none
    bool draw_any = false;    // also draw one exchange at random among those giving units
};

// The fullest choice (sorted by sum) of at most room bytes that may_enter(choice, medium), or
// nullptr.
template <typename may_enter_fn>
const pool_choice* fullest_choice(const std::vector<pool_choice>& choices, std::uint64_t room,
                                  std::size_t medium, may_enter_fn& may_enter) {
    auto it = std::upper_bound(choices.begin(), choices.end(), room,
                               [](std::uint64_t v, const pool_choice& c) { return v < c.sum; });
    while (it != choices.begin() && !may_enter(*(it - 1), medium)) --it;
    return it == choices.begin() ? nullptr : &*(it - 1);
}

// Whether taking in for the units at out1 (and out2) of held only swaps units of one size.
inline bool swaps_alike(const medium_pool& s, const std::vector<std::uint64_t>& sizes,
                        const pool_choice& in, const std::vector<std::size_t>& held,
                        std::size_t out1, std::size_t out2) {
    const bool two_in = in.second != no_position, two_out = out2 != no_position;
    const std::uint64_t in_first = sizes[s.pool[in.first]];
    return two_in == two_out &&
           (in_first == sizes[held[out1]] || (two_out && in_first == sizes[held[out2]]));
}

// The running best of pick_exchange: by gain, then by spread (units the pool keeps), then a draw
// by rng among equals.
struct exchange_ranking {
    long best_spread = 0;
    std::uint64_t ties = 0;

    void offer(exchange_pick& pick, const pool_exchange& x, std::int64_t gain, long spread,
               std::mt19937_64& rng) {
        if (!pick.found || gain > pick.gain || (gain == pick.gain && spread > best_spread)) {
            ties = 1;
        } else if (gain == pick.gain && spread == best_spread) {
            if (rng() % ++ties != 0) return;
        } else {
            return;
        }
        pick.found = true, pick.gain = gain, best_spread = spread;
        pick.best = x;
    }
};

// The exchange picker of both pool searches. For each medium (and none, one or two of its units
// that may_leave(unit)), the fullest choice (sorted by sum) that fits and may_enter(choice, k);
// the best by gain, then by more units left in the pool (small units settle more easily), then
// a draw by rng among equals. An exchange of the same sizes both ways changes nothing and is
// skipped. The same state and generator give the same pick.
template <typename may_enter_fn, typename may_leave_fn>
exchange_pick pick_exchange(const medium_pool& s, const std::vector<std::uint64_t>& sizes,
                            const std::vector<pool_choice>& choices, exchange_rules rules,
                            std::mt19937_64& rng, may_enter_fn may_enter, may_leave_fn may_leave) {
    exchange_pick pick;
    exchange_ranking ranking;
    for (std::size_t k = 0; k < s.media.size(); ++k) {
        const std::vector<std::size_t>& held = s.media[k];
        const std::uint64_t room = s.cap[k] - s.load[k];
        const auto consider = [&](std::size_t out1, std::size_t out2, std::uint64_t out_sum) {
            const pool_choice* in = fullest_choice(choices, room + out_sum, k, may_enter);
            if (in == nullptr && (out1 == no_position || !rules.nothing_in)) return;
            const std::int64_t gain =
                static_cast<std::int64_t>(in ? in->sum : 0) - static_cast<std::int64_t>(out_sum);
            if (out1 == no_position && gain <= 0) return;
            if (gain == 0 && in != nullptr && swaps_alike(s, sizes, *in, held, out1, out2)) return;
            const pool_exchange x{k, out1, out2,
                                  in ? static_cast<std::size_t>(in - choices.data()) : no_position};
            if (rules.draw_any && out1 != no_position && rng() % ++pick.drawn_among == 0) {
                pick.drawn = x;
            }
            const long spread = (out1 != no_position) + (out2 != no_position) -
                                (in ? 1 + (in->second != no_position) : 0);
            ranking.offer(pick, x, gain, spread, rng);
        };
        consider(no_position, no_position, 0);
        for (std::size_t a = 0; a < held.size(); ++a) {
            if (!may_leave(held[a])) continue;
            consider(a, no_position, sizes[held[a]]);
            for (std::size_t b = a + 1; b < held.size(); ++b) {
                if (!may_leave(held[b])) continue;
                consider(a, b, sizes[held[a]] + sizes[held[b]]);
            }
        }
    }
    return pick;
}
