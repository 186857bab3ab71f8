// A runtime for tests: devices as configured, one call failing on demand, the CPU device's
// kernel form behind its launches, and a record of what the caller asked for.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fit/cpu_device.hpp"
#include "fit/runtime.hpp"

// Stands in for a device in tests: buffers come from the ordinary heap, uploaded words wait in a
// member array, and a launch runs the CPU form of the kernel on them. A test sets the public
// fields first, runs the code under test, then reads the counters and recorded launches. The call
// named by failing returns failing_status every time it is made, not just once, and does none of
// its work, except that a launch is recorded before it fails.
enum class runtime_call {
    none,
    device_count,
    device_properties,
    set_device,
    alloc_host,
    alloc_device,
    upload_batch,
    launch,
    copy_results
};

// Filled by position in launch_fit_kernel; the first four members share a type, so reordering them
// would mix up the values without a compile error.
struct recorded_launch {
    std::uint64_t blocks, perm_idx_base, permutations, file_cnt;
    media_capacity capacity;
    std::vector<PackedFile> batch;  // const_file_buf's first file_cnt words at launch time
};

class fit_test_runtime : public fit_runtime {
  public:
    std::vector<device_properties> devices;
    bool is_cpu = false;  // what selected_device_is_cpu() answers
    runtime_call failing = runtime_call::none;
    // Must be set along with failing: left at 0, the chosen call would report success although it
    // did nothing.
    int failing_status = 0;

    int selected = -1;
    // Host and device buffers share this count, so 0 after a run means that both kinds were
    // released.
    int live_buffers = 0;
    int host_allocations = 0;
    int device_allocations = 0;
    std::vector<recorded_launch> launches;
    std::vector<std::uint64_t> copied_bytes;

    int get_device_count(int* count) override {
        if (fails(runtime_call::device_count)) return failing_status;
        *count = static_cast<int>(devices.size());
        return 0;
    }
    // at() throws std::out_of_range for a device past the end of the list, and for a negative one
    // too, since the cast turns it into a huge value.
    int get_device_properties(device_properties* properties, int device) override {
        if (fails(runtime_call::device_properties)) return failing_status;
        *properties = devices.at(static_cast<std::size_t>(device));
        return 0;
    }
    int set_device(int device) override {
        if (fails(runtime_call::set_device)) return failing_status;
        selected = device;
        return 0;
    }
    bool selected_device_is_cpu() const override { return is_cpu; }
    std::string error_string(int status) override {
        return "test failure " + std::to_string(status);
    }

    int alloc_host(std::uint64_t** h_buf, std::uint64_t bytes) override {
        if (fails(runtime_call::alloc_host)) return failing_status;
        // Counts successful allocations only, because a failing call has already returned.
        ++host_allocations;
        return allocate(h_buf, bytes);
    }
    int alloc_device(std::uint64_t** d_buf, std::uint64_t bytes) override {
        if (fails(runtime_call::alloc_device)) return failing_status;
        ++device_allocations;
        return allocate(d_buf, bytes);
    }
    void free_host(std::uint64_t* h_buf) override { release(h_buf); }
    void free_device(std::uint64_t* d_buf) override { release(d_buf); }

    int upload_batch(const PackedFile* words, unsigned count) override {
        if (fails(runtime_call::upload_batch)) return failing_status;
        // The count may be at most MAX_BATCH_FILES. A shorter batch leaves the previous batch's
        // words behind it in the array, and file_cnt keeps a launch from using them.
        std::copy(words, words + count, const_file_buf_);
        return 0;
    }
    int launch_fit_kernel(std::uint64_t blocks, std::uint64_t perm_idx_base,
                          std::uint64_t permutations, std::uint64_t file_cnt,
                          std::uint64_t* d_result_buf, const media_capacity& capacity) override {
        // Recorded before the failure check, so a launch that fails is still listed. The words are
        // copied because the next upload overwrites the array.
        launches.push_back({blocks, perm_idx_base, permutations, file_cnt, capacity,
                            std::vector<PackedFile>(const_file_buf_, const_file_buf_ + file_cnt)});
        if (fails(runtime_call::launch)) return failing_status;
        cpu_launch_fit_kernel(const_file_buf_, blocks, perm_idx_base, permutations, file_cnt,
                              d_result_buf, capacity);
        return 0;
    }
    int copy_results(std::uint64_t* h_buf, const std::uint64_t* d_buf,
                     std::uint64_t bytes) override {
        if (fails(runtime_call::copy_results)) return failing_status;
        copied_bytes.push_back(bytes);
        // The size arrives in bytes and is turned into 8-byte elements: 16 bytes copy 2 values.
        std::copy(d_buf, d_buf + bytes / sizeof(std::uint64_t), h_buf);
        return 0;
    }

  private:
    bool fails(runtime_call call) const { return failing == call; }
    // The memory is zeroed, and tests rely on it: after a failed launch the copy-back reads score
    // 0 and index 0 rather than random contents.
    int allocate(std::uint64_t** buf, std::uint64_t bytes) {
        *buf = static_cast<std::uint64_t*>(std::calloc(bytes, 1));
        ++live_buffers;
        return 0;
    }
    void release(std::uint64_t* buf) {
        // Returning early for null keeps live_buffers from dropping for a buffer that was never
        // allocated.
        if (!buf) return;
        std::free(buf);
        --live_buffers;
    }

    // Starts as zeros, so a launch after a failed first upload reads defined words.
    PackedFile const_file_buf_[MAX_BATCH_FILES] = {};
};

// A device that passes every check, with distinct values on every line of its listing.
inline device_properties test_gpu_properties() {
    device_properties p;
    p.name = "Test GPU 9000";
    p.major = 2;
    p.minor = 1;
    p.multi_processor_count = 14;
    p.clock_rate = 1147000;
    p.warp_size = 32;
    p.total_const_mem = 65536;
    // Exactly 5 GiB, which does not fit in 32 bits: a listing that cut it short would show
    // 1073741824.
    p.total_global_mem = 5368709120ull;
    p.shared_mem_per_block = 49152;
    // The three dimensions differ, so a listing that swaps or repeats one of them is noticed.
    p.max_grid_size[0] = 65535;
    p.max_grid_size[1] = 65534;
    p.max_grid_size[2] = 1;
    p.max_threads_dim[0] = 1024;
    p.max_threads_dim[1] = 1023;
    p.max_threads_dim[2] = 64;
    p.max_threads_per_block = 1024;
    p.regs_per_block = 32768;
    p.mem_pitch = 2147483647;
    p.texture_alignment = 512;
    p.device_overlap = 1;
    return p;
}
