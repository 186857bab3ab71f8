// The CPU device: block-parallel sequential form of fit_kernel and the host's properties.
#include "fit/cpu_device.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/usable_cores.hpp"
#include "fit/fit_kernel.hpp"

namespace {

// Blocks a worker takes at a time: small enough to balance a loaded machine, large enough that
// the shared counter is touched rarely (a block is about 128 scorings).
constexpr std::uint64_t BLOCKS_PER_CLAIM = 16;
// /proc/cpuinfo gives MHz; the property is in kHz, as the CUDA runtime gives it.
constexpr double khz_per_mhz = 1000.0;
constexpr std::size_t cpuinfo_piece_bytes = 4096;

std::string read_text(const char* path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of the first "key : value" line of /proc/cpuinfo whose key is `key`.
std::string cpuinfo_value(const std::string& cpuinfo, const std::string& key) {
    std::istringstream lines(cpuinfo);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(name.find_last_not_of(" \t") + 1);
        if (name != key) continue;
        const auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// One block's sequential form with the batch size fixed at compile time: the decoding's
// divisions become divisions by constants (flatten inlines the whole block into each copy).
using block_runner = void (*)(const PackedFile*, std::uint64_t, std::uint64_t, media_capacity,
                              std::uint32_t, std::uint32_t, std::uint64_t*);

template <unsigned FILES>
__attribute__((flatten)) void run_block_of(const PackedFile* words, std::uint64_t perm_idx_base,
                                           std::uint64_t permutations, media_capacity capacity,
                                           std::uint32_t block, std::uint32_t grid_dim,
                                           std::uint64_t* result_buf) {
    run_block_sequential(words, perm_idx_base, permutations, FILES, capacity, block, grid_dim,
                         result_buf);
}

constexpr block_runner BLOCK_RUNNERS[MAX_BATCH_FILES + 1] = {
    run_block_of<0>, run_block_of<1>, run_block_of<2>, run_block_of<3>,
    run_block_of<4>, run_block_of<5>, run_block_of<6>, run_block_of<7>,
    run_block_of<8>, run_block_of<9>, run_block_of<10>};

}  // namespace

void cpu_launch_fit_kernel(const PackedFile* const_file_buf, std::uint64_t blocks,
                           std::uint64_t perm_idx_base, std::uint64_t permutations,
                           std::uint64_t file_cnt, std::uint64_t* result_buf,
                           const media_capacity& capacity, unsigned workers) {
    const auto grid_dim = static_cast<std::uint32_t>(blocks);
    // The kernel reads at most MAX_BATCH_FILES words whatever file_cnt says.
    const block_runner run_block =
        BLOCK_RUNNERS[std::min<std::uint64_t>(file_cnt, MAX_BATCH_FILES)];
    // The claim counter gets a cache line of its own, so claiming never evicts what the workers
    // read; each worker reads the batch from its own copy.
    struct alignas(64) claim_counter {
        std::atomic<std::uint64_t> next{0};
    } counter;
    auto work = [=, &counter] {
        PackedFile words[MAX_BATCH_FILES];
        std::copy(const_file_buf, const_file_buf + MAX_BATCH_FILES, words);
        for (;;) {
            const std::uint64_t first = counter.next.fetch_add(BLOCKS_PER_CLAIM);
            if (first >= blocks) return;
            const std::uint64_t last = std::min(blocks, first + BLOCKS_PER_CLAIM);
            for (std::uint64_t b = first; b < last; ++b) {
                run_block(words, perm_idx_base, permutations, capacity,
                          static_cast<std::uint32_t>(b), grid_dim, result_buf);
            }
        }
    };
    // The cores the process may run on: a thread more would only wait for one of them.
    if (workers == 0) workers = usable_cores();
    const std::uint64_t claims = (blocks + BLOCKS_PER_CLAIM - 1) / BLOCKS_PER_CLAIM;
    const auto thread_count = static_cast<unsigned>(std::min<std::uint64_t>(workers, claims));
    if (thread_count <= 1) {
        work();
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(thread_count - 1);
    for (unsigned i = 1; i < thread_count; ++i) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
}

unsigned cpu_hardware_threads() {
    return std::max(1u, std::thread::hardware_concurrency());
}

// Read in pieces: the system makes the text of each processor as it is read, asking that core
// for its clock, and the whole of /proc/cpuinfo took 0.34 ms on 15 cores against 0.05 for its
// first piece.
std::string first_cpuinfo_record(std::istream& in) {
    std::string text;
    char piece[cpuinfo_piece_bytes];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) {
        text.append(piece, static_cast<std::size_t>(in.gcount()));
        const std::size_t end = text.find("\n\n");
        if (end != std::string::npos) {
            text.resize(end + 1);
            break;
        }
    }
    return text;
}

std::string cpu_model_name(const std::string& cpuinfo) {
    std::string name = cpuinfo_value(cpuinfo, "model name");
    if (name.empty()) name = cpuinfo_value(cpuinfo, "Model");  // ARM boards
    return name;
}

int cpu_clock_khz(const std::string& cpuinfo, const std::string& max_freq_khz) {
    try {
        if (!max_freq_khz.empty()) return std::stoi(max_freq_khz);
        const std::string mhz = cpuinfo_value(cpuinfo, "cpu MHz");
        if (!mhz.empty()) return static_cast<int>(std::lround(std::stod(mhz) * khz_per_mhz));
    } catch (const std::logic_error&) {  // no number, or out of range; out of memory goes on
    }
    return 0;
}

device_properties cpu_device_properties() {
    const std::string max_freq = read_text("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    std::string cpuinfo;
    {
        std::ifstream in("/proc/cpuinfo");
        cpuinfo = first_cpuinfo_record(in);
    }
    // The first value of each key is the first record's where it has the key (x86); elsewhere (an
    // ARM board names its model after every record) the whole text, as before.
    if (cpuinfo_value(cpuinfo, "model name").empty() ||
        (max_freq.empty() && cpu_clock_khz(cpuinfo, "") == 0)) {
        cpuinfo = read_text("/proc/cpuinfo");
    }
    device_properties p;
    p.name = cpu_model_name(cpuinfo);
    if (p.name.empty()) p.name = "CPU";
    // Capability 1.0: the oldest CUDA generation, which is all the kernel's logic asks for.
    p.major = 1;
    p.minor = 0;
    p.multi_processor_count = static_cast<int>(cpu_hardware_threads());
    p.clock_rate = cpu_clock_khz(cpuinfo, max_freq);
    p.warp_size = 1;  // each hardware thread runs one kernel thread at a time
    p.total_const_mem = MAX_BATCH_FILES * sizeof(PackedFile);
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        p.total_global_mem =
            static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
    p.shared_mem_per_block = BLOCK_SHARED_BYTES;
    // A launch has one dimension; thread numbers are 32-bit, so 2^32 / 128 blocks at most.
    p.max_grid_size[0] = static_cast<int>((std::uint64_t{1} << 32) / THREADS_PER_BLOCK);
    p.max_grid_size[1] = 1;
    p.max_grid_size[2] = 1;
    p.max_threads_dim[0] = THREADS_PER_BLOCK;
    p.max_threads_dim[1] = 1;
    p.max_threads_dim[2] = 1;
    p.max_threads_per_block = THREADS_PER_BLOCK;
    // No registers to share, no pitched copies or textures, and a launch returns only when done.
    p.regs_per_block = 0;
    p.mem_pitch = 0;
    p.texture_alignment = 0;
    p.device_overlap = 0;
    return p;
}
