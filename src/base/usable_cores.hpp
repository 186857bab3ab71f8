// The cores this process may run on: what every part that starts threads sizes itself by.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

// The cores of this process's affinity mask (taskset, cgroups' cpusets), at least 1; where the
// mask cannot be read (a machine of more cores than the mask's type holds), the hardware threads.
inline unsigned usable_cores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return std::max(1u, std::thread::hardware_concurrency());
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}
