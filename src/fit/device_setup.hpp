// Checking and selecting the device named on the command line, and the end of a run on a failed
// runtime call.
#pragma once

#include <cstdint>

#include "fit/runtime.hpp"

// Checks device `device_number` and makes it current; in verbose mode also describes it. Returns
// false after writing one "Error: " line when there is no such usable device; a failed runtime
// call ends the run through report_cuda_error.
bool init_cuda_device(fit_runtime& runtime, std::uint64_t device_number, bool verbose);

// Ends the run with status 1 and the line
// "Cuda error in file '<file>' in line <line> : <runtime's text for status>." on standard error.
[[noreturn]] void report_cuda_error(fit_runtime& runtime, int status, const char* file, int line);

// The sites that report, named as the error line names them.
constexpr const char* SETUP_SITE = "trevisk";
constexpr int SITE_DEVICE_COUNT = 24;
constexpr int SITE_DEVICE_PROPERTIES = 37;
constexpr int SITE_SET_DEVICE = 47;
constexpr const char* SEARCH_SITE = "trevisk_kernel";
constexpr int SITE_HOST_BUFFER = 125;
constexpr int SITE_DEVICE_BUFFER = 127;
constexpr int SITE_COPY_BACK = 178;
