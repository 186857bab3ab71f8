// The runtime layer: the few device operations the batch driver and the device setup rely on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fit/fit_arithmetic.hpp"

// What the device listing prints, one field per line, plus the revision numbers.
struct device_properties {
    std::string name;
    int major = 0;
    int minor = 0;
    int multi_processor_count = 0;
    int clock_rate = 0;  // kHz, as the CUDA runtime reports it
    int warp_size = 0;
    std::uint64_t total_const_mem = 0;
    std::uint64_t total_global_mem = 0;
    std::uint64_t shared_mem_per_block = 0;
    int max_grid_size[3] = {0, 0, 0};
    int max_threads_dim[3] = {0, 0, 0};
    int max_threads_per_block = 0;
    int regs_per_block = 0;
    std::uint64_t mem_pitch = 0;
    std::uint64_t texture_alignment = 0;
    int device_overlap = 0;
};

// Every call but error_string returns a status, 0 on success. Buffers are addressed by pointers
// that only this runtime interprets (d_ ones may be device addresses).
class fit_runtime {
  public:
    virtual ~fit_runtime() = default;

    virtual int get_device_count(int* count) = 0;
    virtual int get_device_properties(device_properties* properties, int device) = 0;
    // Later calls go to this device.
    virtual int set_device(int device) = 0;
    // True when the selected device is the CPU device (the host runs the batches itself).
    virtual bool selected_device_is_cpu() const = 0;
    virtual std::string error_string(int status) = 0;

    virtual int alloc_host(std::uint64_t** h_buf, std::uint64_t bytes) = 0;
    virtual int alloc_device(std::uint64_t** d_buf, std::uint64_t bytes) = 0;
    virtual void free_host(std::uint64_t* h_buf) = 0;
    virtual void free_device(std::uint64_t* d_buf) = 0;

    // Copies the batch (at most MAX_BATCH_FILES words) into const_file_buf.
    virtual int upload_batch(const PackedFile* words, unsigned count) = 0;
    // One launch of fit_kernel over `blocks` blocks of THREADS_PER_BLOCK threads; the results land
    // in d_result_buf as fit_kernel lays them out. The batch starts on a medium that holds
    // capacity.first bytes (what is free on the open one), every later one capacity.others.
    virtual int launch_fit_kernel(std::uint64_t blocks, std::uint64_t perm_idx_base,
                                  std::uint64_t permutations, std::uint64_t file_cnt,
                                  std::uint64_t* d_result_buf, const media_capacity& capacity) = 0;
    // Waits for the launches before it, then copies bytes from the device buffer to the host.
    virtual int copy_results(std::uint64_t* h_buf, const std::uint64_t* d_buf,
                             std::uint64_t bytes) = 0;
};

// The devices of this machine: the CUDA devices first (when the build has CUDA and a driver
// answers), then the CPU device.
std::unique_ptr<fit_runtime> make_system_runtime();
