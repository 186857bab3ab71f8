// The state of the pool searches for one medium fewer: the media kept, each within its size, and
// the pool of units taken off the media removed, which must end up on one medium fewer.
#pragma once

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
                             const packing_shape& shape, std::mt19937_64& rng);

// True when the pool fits the media removed less one. For two, the pool is sorted and
// split_keep marks its fullest part within one medium, whose rest must fit another.
bool pool_settled(medium_pool& s, const std::vector<std::uint64_t>& sizes,
                  const packing_shape& shape, search_budget& budget);

// After pool_settled: the media kept and the pool's media, one fewer than before.
packing close_medium_pool(medium_pool& s, const packing_shape& shape);
