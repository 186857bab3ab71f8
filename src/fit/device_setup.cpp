// init_cuda_device and report_cuda_error.
#include "fit/device_setup.hpp"

#include <cstdio>
#include <ostream>
#include <string>

#include "run_exit.hpp"
#include "text/text.hpp"

namespace {

// Writes one property per line, in a fixed order. The name is a byte string, so it is decoded
// before it goes to the wide stream; the extra newline on the last line leaves an empty line after
// the list.
void write_properties(std::wostream& out, const device_properties& p) {
    out << L"Name: " << decode_utf8(p.name) << std::endl;
    out << L"Compute Capability: " << p.major << L"." << p.minor << std::endl;
    out << L"MultiProcessor Count: " << p.multi_processor_count << std::endl;
    out << L"Clock Rate: " << p.clock_rate << L" Hz" << std::endl;
    out << L"Warp Size: " << p.warp_size << std::endl;
    out << L"Total Constant Memory: " << p.total_const_mem << L" bytes " << std::endl;
    out << L"Total Global Memory: " << p.total_global_mem << L" bytes " << std::endl;
    out << L"Shared Memory Per Block: " << p.shared_mem_per_block << L" bytes " << std::endl;
    out << L"Max Grid Size: (" << p.max_grid_size[0] << L", " << p.max_grid_size[1] << L", "
        << p.max_grid_size[2] << L")" << std::endl;
    out << L"Max Threads Dim: (" << p.max_threads_dim[0] << L", " << p.max_threads_dim[1] << L", "
        << p.max_threads_dim[2] << L")" << std::endl;
    out << L"Max Threads Per Block: " << p.max_threads_per_block << std::endl;
    out << L"Regs Per Block: " << p.regs_per_block << std::endl;
    out << L"Memory Pitch: " << p.mem_pitch << std::endl;
    out << L"Texture Alignment: " << p.texture_alignment << std::endl;
    out << L"Device Overlap: " << p.device_overlap << L"\n" << std::endl;
}

}  // namespace

bool init_cuda_device(fit_runtime& runtime, std::uint64_t device_number, bool verbose) {
    std::wostream& out = console_out();
    if (verbose) out << L"Initializing CUDA" << std::endl;

    int count = 0;
    int status = runtime.get_device_count(&count);
    // report_cuda_error never returns, so the code below each status check runs only after a
    // successful call.
    if (status != 0) report_cuda_error(runtime, status, SETUP_SITE, SITE_DEVICE_COUNT);
    // Rejecting negative counts here also matters for the next check: cast to 64 unsigned bits, -1
    // would become a huge count and let any ordinary number through.
    if (count <= 0) {
        console_err() << L"Error: Found no devices supporting CUDA" << std::endl;
        return false;
    }
    // Compared at full width, so 4294967296 is not taken for device 0.
    if (device_number >= static_cast<std::uint64_t>(count)) {
        console_err() << L"Error: No such CUDA device" << std::endl;
        return false;
    }
    // The number is below count, itself an int, so the cast loses nothing.
    const int device = static_cast<int>(device_number);

    device_properties properties;
    status = runtime.get_device_properties(&properties, device);
    if (status != 0) report_cuda_error(runtime, status, SETUP_SITE, SITE_DEVICE_PROPERTIES);
    // The CPU device reports capability 1.0 and so passes this test.
    if (properties.major < 1) {
        console_err() << L"Error: Selected device does not support CUDA" << std::endl;
        return false;
    }
    if (verbose) out << L"Using device " << device_number << L":\n" << std::endl;

    // Selected only after the checks, so a rejected device is never made current. The property
    // list waits for this call to succeed, though the "Using device" line is already out.
    status = runtime.set_device(device);
    if (status != 0) report_cuda_error(runtime, status, SETUP_SITE, SITE_SET_DEVICE);
    if (verbose) write_properties(out, properties);
    return true;
}

void report_cuda_error(fit_runtime& runtime, int status, const char* file, int line) {
    const std::string text = runtime.error_string(status);
    char head[256];
    std::snprintf(head, sizeof head, "Cuda error in file '%s' in line %i : ", file, line);
    end_run(1, console_stream::err, decode_utf8(head + text + ".\n"));
}
