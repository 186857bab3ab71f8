// fit_files: the batch driver that reorders the units, batch by batch, for few media.
#pragma once

#include <cstdint>
#include <vector>

#include "fit/exact_search.hpp"
#include "fit/fit_arithmetic.hpp"
#include "fit/runtime.hpp"

// Reorders words (and, when not null, unit_numbers beside them: each word's full unit number, so
// that more than 256 units stay apart) in place, in consecutive batches of MAX_BATCH_FILES, for
// media of the given capacity. Each batch takes its best ordering (fewest media, then most free on
// the last medium, then the lowest permutation index) and hands that ordering's free space to the
// next batch. In verbose mode
// prints a "Batch:" line per batch and a "New best fit:" line per improvement. A failed runtime
// call ends the run through report_cuda_error.
void fit_files(fit_runtime& runtime, PackedFile* words, std::uint64_t* unit_numbers,
               std::uint64_t count, const media_capacity& capacity, bool verbose);

// The verbose lines fit_files prints for count units, from batches decided already (streamed_fit):
// improvement_counts[b] of improvements, in order, are batch b's.
void print_batch_lines(std::uint64_t count, const std::vector<batch_improvement>& improvements,
                       const std::vector<std::uint32_t>& improvement_counts);

// The improvements among block results in block order: the first block's result always, then
// each one strictly better than the best before it. The last one is the batch's winner.
std::vector<batch_improvement> improvements_in_block_order(const std::uint64_t* h_result_buf,
                                                           std::uint64_t blocks);
