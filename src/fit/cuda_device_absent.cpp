// Stands in for the CUDA side in builds without CUDA: there are no CUDA devices.
#include "fit/cuda_device.hpp"

namespace {
// Never reached: with no CUDA device listed, no call addresses one.
constexpr int NOT_BUILT = -1;
}  // namespace

int cuda_device_count() {
    return 0;
}
int cuda_get_device_properties(device_properties*, int) {
    return NOT_BUILT;
}
int cuda_set_device(int) {
    return NOT_BUILT;
}
std::string cuda_error_string(int) {
    return "this build has no CUDA support";
}
int cuda_alloc_host(std::uint64_t**, std::uint64_t) {
    return NOT_BUILT;
}
int cuda_alloc_device(std::uint64_t**, std::uint64_t) {
    return NOT_BUILT;
}
void cuda_free_host(std::uint64_t*) {}
void cuda_free_device(std::uint64_t*) {}
int cuda_upload_batch(const PackedFile*, unsigned) {
    return NOT_BUILT;
}
int cuda_launch_fit_kernel(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                           std::uint64_t*, const media_capacity&) {
    return NOT_BUILT;
}
int cuda_copy_results(std::uint64_t*, const std::uint64_t*, std::uint64_t) {
    return NOT_BUILT;
}
