// The CPU device: the fit kernel's sequential form run over every core, and its properties.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "fit/fit_arithmetic.hpp"
#include "fit/runtime.hpp"

// Runs blocks 0 .. blocks-1 of one fit_kernel launch on the host, spread over `workers` threads
// (0: one per core of the process's affinity mask). Each block writes only its own two result_buf
// slots, so the result never depends on the number of workers or their timing.
void cpu_launch_fit_kernel(const PackedFile* const_file_buf, std::uint64_t blocks,
                           std::uint64_t perm_idx_base, std::uint64_t permutations,
                           std::uint64_t file_cnt, std::uint64_t* result_buf,
                           const media_capacity& capacity, unsigned workers = 0);

// The machine's hardware threads, which the device listing shows as its MultiProcessor Count:
// what the device has, as a GPU's count is, however many of them a run may use.
unsigned cpu_hardware_threads();

// The values the device listing shows for the CPU device, read from the system where it tells
// them (see README: "The CPU device").
device_properties cpu_device_properties();

// The parsers behind cpu_device_properties, on the text of /proc/cpuinfo and of cpufreq's
// cpuinfo_max_freq (kHz); 0 or "" when the text does not tell.
std::string cpu_model_name(const std::string& cpuinfo);
int cpu_clock_khz(const std::string& cpuinfo, const std::string& max_freq_khz);
// The text of /proc/cpuinfo up to the end of its first record (its first empty line), or all of
// it where it has none.
std::string first_cpuinfo_record(std::istream& in);
