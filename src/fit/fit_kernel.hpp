// The fit kernel's per-thread scoring and per-block reduction, shared by the CUDA kernel and the
// CPU device's sequential form.
#pragma once

#include <cstdint>

#include "fit/fit_arithmetic.hpp"
#include "fit/host_device.hpp"

// 128 threads per block keeps a full batch (10! orderings) at 28350 blocks and the block's
// shared results at 2 KiB.
constexpr unsigned THREADS_PER_BLOCK = 128;
constexpr std::uint64_t BLOCK_SHARED_BYTES = 2 * sizeof(std::uint64_t) * THREADS_PER_BLOCK;
constexpr std::uint64_t MAX_BATCH_BLOCKS = 28350;  // 10! / 128
// Two words per block: the block's best score, then its permutation index.
constexpr std::uint64_t RESULT_BUF_BYTES = 2 * sizeof(std::uint64_t) * MAX_BATCH_BLOCKS;

TREVISK_HOST_DEVICE inline std::uint64_t block_count(std::uint64_t permutations) {
    return (permutations + THREADS_PER_BLOCK - 1) / THREADS_PER_BLOCK;
}

// The index a thread evaluates and reports: its global number from the launch base, or the base
// itself for the surplus threads past the last ordering.
TREVISK_HOST_DEVICE inline std::uint64_t thread_permutation(std::uint32_t global_thread,
                                                            std::uint64_t perm_idx_base,
                                                            std::uint64_t permutations) {
    const std::uint64_t idx = perm_idx_base + static_cast<std::uint64_t>(global_thread);
    return idx >= permutations ? perm_idx_base : idx;
}

// One thread's work: its private copy of the ten batch words, reordered by p and scored.
TREVISK_HOST_DEVICE inline FitScore score_permutation(const PackedFile* batch_words,
                                                      unsigned file_cnt, std::uint64_t p,
                                                      media_capacity capacity) {
    PackedFile local_file_buf[MAX_BATCH_FILES];
    for (unsigned i = 0; i < MAX_BATCH_FILES; ++i) local_file_buf[i] = batch_words[i];
    apply_permutation(local_file_buf, file_cnt, p);
    return evaluate_fill(local_file_buf, file_cnt, capacity);
}

// Writes thread t's two block_results entries: its score at t, its index at t + block_dim.
TREVISK_HOST_DEVICE inline void run_thread(const PackedFile* batch_words,
                                           std::uint64_t perm_idx_base, std::uint64_t permutations,
                                           unsigned file_cnt, media_capacity capacity,
                                           std::uint32_t block, std::uint32_t thread,
                                           std::uint32_t block_dim, std::uint64_t* block_results) {
    const std::uint32_t global_thread = block_dim * block + thread;
    const std::uint64_t p = thread_permutation(global_thread, perm_idx_base, permutations);
    block_results[thread] = score_permutation(batch_words, file_cnt, p, capacity);
    block_results[thread + block_dim] = p;
}

// Thread 0's serial pass over the block. It starts from thread 0's own result, so the best score
// the block met is what it reports, and the lowest thread among equal scores.
TREVISK_HOST_DEVICE inline void reduce_block(const std::uint64_t* block_results,
                                             std::uint32_t block_dim, std::uint32_t block,
                                             std::uint32_t grid_dim, std::uint64_t* result_buf) {
    std::uint64_t best_media = score_media(block_results[0]);
    std::uint64_t best_free = score_free(block_results[0]);
    std::uint64_t best_index = block_results[block_dim];
    for (std::uint32_t k = 1; k < block_dim; ++k) {
        const std::uint64_t media = score_media(block_results[k]);
        const std::uint64_t free = score_free(block_results[k]);
        if (is_better_fit(media, free, best_media, best_free)) {
            best_media = media;
            best_free = free;
            best_index = block_results[block_dim + k];
        }
    }
    result_buf[block] = make_fit_score(best_media, best_free);
    result_buf[grid_dim + block] = best_index;
}

// The sequential form of one block of THREADS_PER_BLOCK threads: the same two result_buf entries
// the kernel writes for that block.
inline void run_block_sequential(const PackedFile* batch_words, std::uint64_t perm_idx_base,
                                 std::uint64_t permutations, unsigned file_cnt,
                                 media_capacity capacity, std::uint32_t block,
                                 std::uint32_t grid_dim, std::uint64_t* result_buf) {
    std::uint64_t block_results[2 * THREADS_PER_BLOCK];
    for (std::uint32_t t = 0; t < THREADS_PER_BLOCK; ++t) {
        run_thread(batch_words, perm_idx_base, permutations, file_cnt, capacity, block, t,
                   THREADS_PER_BLOCK, block_results);
    }
    reduce_block(block_results, THREADS_PER_BLOCK, block, grid_dim, result_buf);
}
