// The CUDA side of the runtime layer: thin forwards to the CUDA runtime (or stand-ins without it).
#pragma once

#include <cstdint>
#include <string>

#include "fit/fit_arithmetic.hpp"
#include "fit/runtime.hpp"

// Number of CUDA devices; 0 when the build has no CUDA, no driver answers or none is present.
int cuda_device_count();
int cuda_get_device_properties(device_properties* properties, int device);
int cuda_set_device(int device);
std::string cuda_error_string(int status);
int cuda_alloc_host(std::uint64_t** h_buf, std::uint64_t bytes);
int cuda_alloc_device(std::uint64_t** d_buf, std::uint64_t bytes);
void cuda_free_host(std::uint64_t* h_buf);
void cuda_free_device(std::uint64_t* d_buf);
int cuda_upload_batch(const PackedFile* words, unsigned count);
int cuda_launch_fit_kernel(std::uint64_t blocks, std::uint64_t perm_idx_base,
                           std::uint64_t permutations, std::uint64_t file_cnt,
                           std::uint64_t* d_result_buf, const media_capacity& capacity);
int cuda_copy_results(std::uint64_t* h_buf, const std::uint64_t* d_buf, std::uint64_t bytes);
