// The cores of the affinity mask, which the walk, the CPU device and the global search size their
// threads by; the CPU device's listing keeps the machine's hardware threads.
#include "base/usable_cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

#include "fit/cpu_device.hpp"

// On a thread whose mask holds `count` of the process's cores (a thread's mask is what the
// threads it starts inherit, as taskset's is for a process).
TEST(usable_cores, follows_the_affinity_mask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    }
    EXPECT_EQ(usable_cores(), cores.size());
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (count > cores.size()) continue;
        SCOPED_TRACE(count);
        unsigned seen = 0;
        int listed = 0;
        std::thread pinned([&] {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t k = 0; k < count; ++k) CPU_SET(cores[k], &mask);
            if (::sched_setaffinity(0, sizeof mask, &mask) != 0) return;
            seen = usable_cores();
            listed = cpu_device_properties().multi_processor_count;
        });
        pinned.join();
        EXPECT_EQ(seen, count);
        EXPECT_EQ(listed, static_cast<int>(cpu_hardware_threads()));
    }
}
