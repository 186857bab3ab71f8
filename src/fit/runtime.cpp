// The machine's device list: the CUDA devices, then the CPU device, behind one runtime.
#include "fit/runtime.hpp"

#include <algorithm>
#include <cstdlib>

#include "fit/cpu_device.hpp"
#include "fit/cuda_device.hpp"

namespace {

// Statuses of the CPU device's own calls, numbered as the CUDA runtime numbers these errors.
constexpr int CPU_OUT_OF_MEMORY = 2;
constexpr int NO_SUCH_DEVICE = 101;

// Sends each call to the CUDA wrappers or to plain host memory and code, depending on on_cpu_.
// Which side owns a buffer is not recorded, so a buffer must be freed while the same kind of
// device is selected as when it was allocated.
class system_runtime : public fit_runtime {
  public:
    // Like the CUDA runtime, device 0 is current until another is selected.
    system_runtime() : cuda_devices_(cuda_device_count()), on_cpu_(cuda_devices_ == 0) {}

    // The CPU device takes the index just past the CUDA ones: with two CUDA devices the count is 3
    // and the CPU is device 2. The count is therefore at least 1 even without CUDA.
    int get_device_count(int* count) override {
        *count = cuda_devices_ + 1;
        return 0;
    }
    int get_device_properties(device_properties* properties, int device) override {
        if (device >= 0 && device < cuda_devices_)
            return cuda_get_device_properties(properties, device);
        // Negative indices also end here, since the range test above lets only 0 to cuda_devices_
        // - 1 through.
        if (device != cuda_devices_) return NO_SUCH_DEVICE;
        *properties = cpu_device_properties();
        return 0;
    }
    int set_device(int device) override {
        if (device >= 0 && device < cuda_devices_) {
            const int status = cuda_set_device(device);
            // Changed only on success, so a failed selection leaves later calls going to the
            // device chosen before.
            if (status == 0) on_cpu_ = false;
            return status;
        }
        if (device != cuda_devices_) return NO_SUCH_DEVICE;
        on_cpu_ = true;
        return 0;
    }
    bool selected_device_is_cpu() const override { return on_cpu_; }

    std::string error_string(int status) override {
        // The text follows the device selected now, not the one that returned the status; the
        // shared numbering keeps 2 and 101 meaningful on either side.
        if (!on_cpu_) return cuda_error_string(status);
        switch (status) {
            case CPU_OUT_OF_MEMORY:
                return "out of memory";
            case NO_SUCH_DEVICE:
                return "invalid device ordinal";
            default:
                return "unknown error";
        }
    }

    int alloc_host(std::uint64_t** h_buf, std::uint64_t bytes) override {
        if (!on_cpu_) return cuda_alloc_host(h_buf, bytes);
        return cpu_alloc(h_buf, bytes);
    }
    int alloc_device(std::uint64_t** d_buf, std::uint64_t bytes) override {
        if (!on_cpu_) return cuda_alloc_device(d_buf, bytes);
        return cpu_alloc(d_buf, bytes);
    }
    void free_host(std::uint64_t* h_buf) override {
        if (on_cpu_)
            std::free(h_buf);
        else
            cuda_free_host(h_buf);
    }
    void free_device(std::uint64_t* d_buf) override {
        if (on_cpu_)
            std::free(d_buf);
        else
            cuda_free_device(d_buf);
    }

    int upload_batch(const PackedFile* words, unsigned count) override {
        if (!on_cpu_) return cuda_upload_batch(words, count);
        // A short batch leaves older words behind it. Scoring copies all ten slots but permutes
        // and fills only the first file_cnt, so the leftovers do not affect a score.
        std::copy(words, words + std::min(count, MAX_BATCH_FILES), const_file_buf_);
        return 0;
    }
    int launch_fit_kernel(std::uint64_t blocks, std::uint64_t perm_idx_base,
                          std::uint64_t permutations, std::uint64_t file_cnt,
                          std::uint64_t* d_result_buf, const media_capacity& capacity) override {
        if (!on_cpu_)
            return cuda_launch_fit_kernel(blocks, perm_idx_base, permutations, file_cnt,
                                          d_result_buf, capacity);
        cpu_launch_fit_kernel(const_file_buf_, blocks, perm_idx_base, permutations, file_cnt,
                              d_result_buf, capacity);
        return 0;
    }
    int copy_results(std::uint64_t* h_buf, const std::uint64_t* d_buf,
                     std::uint64_t bytes) override {
        if (!on_cpu_) return cuda_copy_results(h_buf, d_buf, bytes);
        // Counts whole 64-bit words: 3 blocks are 48 bytes, hence 6 words, three scores followed
        // by three indices.
        std::copy(d_buf, d_buf + bytes / sizeof(std::uint64_t), h_buf);
        return 0;
    }

  private:
    static int cpu_alloc(std::uint64_t** buf, std::uint64_t bytes) {
        *buf = static_cast<std::uint64_t*>(std::calloc(bytes, 1));
        return *buf ? 0 : CPU_OUT_OF_MEMORY;
    }

    // Fixed at construction, so the CPU device's index cannot shift during a run.
    const int cuda_devices_;
    bool on_cpu_;
    PackedFile const_file_buf_[MAX_BATCH_FILES] = {};
};

}  // namespace

std::unique_ptr<fit_runtime> make_system_runtime() {
    return std::make_unique<system_runtime>();
}
