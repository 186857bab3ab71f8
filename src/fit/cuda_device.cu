// fit_kernel and the CUDA side of the runtime layer: forwards to the CUDA runtime.
#include <cuda_runtime.h>

#include "fit/cuda_device.hpp"
#include "fit/fit_kernel.hpp"

__constant__ PackedFile const_file_buf[MAX_BATCH_FILES];

// One thread per permutation index; thread 0 of each block reduces the block's results. The
// batch starts on a medium with first_medium_free bytes free; every medium it opens holds
// media_free.
__global__ void fit_kernel(unsigned long long perm_idx_base, unsigned long long permutations,
                           unsigned long long file_cnt, unsigned long long* result_buf,
                           unsigned long long first_medium_free, unsigned long long media_free) {
    extern __shared__ std::uint64_t block_results[];
    run_thread(const_file_buf, perm_idx_base, permutations, static_cast<unsigned>(file_cnt),
               media_capacity{first_medium_free, media_free}, blockIdx.x, threadIdx.x, blockDim.x,
               block_results);
    __syncthreads();
    if (threadIdx.x == 0) {
        reduce_block(block_results, blockDim.x, blockIdx.x, gridDim.x,
                     reinterpret_cast<std::uint64_t*>(result_buf));
    }
}

int cuda_device_count() {
    int count = 0;
    // No driver, an old driver or no device all mean: no CUDA device to offer.
    if (cudaGetDeviceCount(&count) != cudaSuccess) {
        cudaGetLastError();
        return 0;
    }
    return count;
}

int cuda_get_device_properties(device_properties* properties, int device) {
    cudaDeviceProp prop;
    cudaError_t status = cudaGetDeviceProperties(&prop, device);
    if (status != cudaSuccess) return status;
    // The clock rate and the overlap flag left the properties record; they are attributes now.
    int clock_rate = 0;
    int overlap = 0;
    status = cudaDeviceGetAttribute(&clock_rate, cudaDevAttrClockRate, device);
    if (status != cudaSuccess) return status;
    status = cudaDeviceGetAttribute(&overlap, cudaDevAttrGpuOverlap, device);
    if (status != cudaSuccess) return status;

    device_properties& p = *properties;
    p.name = prop.name;
    p.major = prop.major;
    p.minor = prop.minor;
    p.multi_processor_count = prop.multiProcessorCount;
    p.clock_rate = clock_rate;
    p.warp_size = prop.warpSize;
    p.total_const_mem = prop.totalConstMem;
    p.total_global_mem = prop.totalGlobalMem;
    p.shared_mem_per_block = prop.sharedMemPerBlock;
    for (int i = 0; i < 3; ++i) {
        p.max_grid_size[i] = prop.maxGridSize[i];
        p.max_threads_dim[i] = prop.maxThreadsDim[i];
    }
    p.max_threads_per_block = prop.maxThreadsPerBlock;
    p.regs_per_block = prop.regsPerBlock;
    p.mem_pitch = prop.memPitch;
    p.texture_alignment = prop.textureAlignment;
    p.device_overlap = overlap;
    return cudaSuccess;
}

int cuda_set_device(int device) {
    return cudaSetDevice(device);
}

std::string cuda_error_string(int status) {
    return cudaGetErrorString(static_cast<cudaError_t>(status));
}

int cuda_alloc_host(std::uint64_t** h_buf, std::uint64_t bytes) {
    return cudaMallocHost(reinterpret_cast<void**>(h_buf), bytes);
}

int cuda_alloc_device(std::uint64_t** d_buf, std::uint64_t bytes) {
    return cudaMalloc(reinterpret_cast<void**>(d_buf), bytes);
}

void cuda_free_host(std::uint64_t* h_buf) {
    cudaFreeHost(h_buf);
}
void cuda_free_device(std::uint64_t* d_buf) {
    cudaFree(d_buf);
}

int cuda_upload_batch(const PackedFile* words, unsigned count) {
    return cudaMemcpyToSymbol(const_file_buf, words, sizeof(PackedFile) * count, 0,
                              cudaMemcpyHostToDevice);
}

int cuda_launch_fit_kernel(std::uint64_t blocks, std::uint64_t perm_idx_base,
                           std::uint64_t permutations, std::uint64_t file_cnt,
                           std::uint64_t* d_result_buf, const media_capacity& capacity) {
    fit_kernel<<<static_cast<unsigned>(blocks), THREADS_PER_BLOCK, BLOCK_SHARED_BYTES>>>(
        perm_idx_base, permutations, file_cnt, reinterpret_cast<unsigned long long*>(d_result_buf),
        capacity.first, capacity.others);
    return cudaGetLastError();
}

int cuda_copy_results(std::uint64_t* h_buf, const std::uint64_t* d_buf, std::uint64_t bytes) {
    return cudaMemcpy(h_buf, d_buf, bytes, cudaMemcpyDeviceToHost);
}
