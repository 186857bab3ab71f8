// A batch's search outcome found without scoring every ordering, for the CPU device.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/fit_arithmetic.hpp"

// One block result: the permutation index the block reports and its score.
struct batch_improvement {
    std::uint64_t permutation;
    std::uint64_t media;
    std::uint64_t free;
};

// The block results of one launch over the whole batch that strictly beat the best so far, in block
// order; the first block's result is always included; the last entry is the batch's winner. n is
// 1..10. Blocks are 128 indices wide, threads past n! evaluate index 0, and both the block and the
// batch reductions start empty, taking a later score only when strictly better (is_better_fit).
// The batch starts on a medium that holds capacity.first bytes; every size must be at most
// capacity.others, as for evaluate_fill.
std::vector<batch_improvement> exact_batch_search(const PackedFile* words, unsigned n,
                                                  const media_capacity& capacity);
