// The CPU device's properties and its place in the machine's device list.
#include "fit/cpu_device.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "fit/device_setup.hpp"
#include "fit/fit_kernel.hpp"
#include "fit/fit_search.hpp"
#include "text/text.hpp"

// Each row gives the same cpuinfo text to both readers, and the clock reader also gets the cpufreq
// text. What cannot be read comes back as an empty name or a clock of 0, not as a failure.
TEST(cpu_device, reads_model_name_and_clock_where_the_system_tells_them) {
    struct row {
        const char* what;
        std::string cpuinfo, max_freq;
        std::string name;
        int khz;
    };
    // The cpufreq text wins where there is one: the first row expects 3529000, not the 2445406 its
    // "cpu MHz" line would give. Without it the MHz figure is multiplied by 1000, so 1996.248
    // becomes 1996248. A "Model" line gives the name when there is no "model name".
    const row rows[] = {
        {"x86 with cpufreq",
         "processor\t: 0\nmodel name\t: AMD EPYC 7763 64-Core Processor\ncpu MHz\t\t: 2445.406\n",
         "3529000\n", "AMD EPYC 7763 64-Core Processor", 3529000},
        {"x86 without cpufreq", "model name\t: AMD EPYC\ncpu MHz\t\t: 1996.248\n", "", "AMD EPYC",
         1996248},
        {"no clock anywhere", "model name : Some CPU\n", "", "Some CPU", 0},
        {"ARM board", "processor\t: 0\nBogoMIPS\t: 108.00\nModel\t\t: Raspberry Pi 4 Model B\n",
         "1800000", "Raspberry Pi 4 Model B", 1800000},
        {"nothing readable", "", "", "", 0},
        {"garbage clock", "cpu MHz : fast\n", "", "", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(cpu_model_name(r.cpuinfo), r.name);
        EXPECT_EQ(cpu_clock_khz(r.cpuinfo, r.max_freq), r.khz);
    }
}

// The first record ends at the first empty line, wherever the pieces it is read in end; a text
// without one is read whole.
TEST(cpu_device, reads_the_first_record_of_cpuinfo) {
    const std::string record = "processor\t: 0\nmodel name\t: " + std::string(5000, 'x') + "\n";
    const std::string later = "\nprocessor\t: 1\nmodel name\t: other\n";
    // The cut falls at the first two adjacent line breaks and keeps the first of them. So
    // "\n\nrest" gives "\n", and a record keeps the line break of its last line.
    const struct {
        std::string text, first;
    } rows[] = {{record + later, record},
                {record, record},
                {"", ""},
                {"\n\nrest", "\n"},
                {"a\n" + later, "a\n"}};
    for (const auto& r : rows) {
        std::istringstream in(r.text);
        EXPECT_EQ(first_cpuinfo_record(in), r.first);
    }
    std::istringstream in(record + later);
    EXPECT_EQ(cpu_model_name(first_cpuinfo_record(in)), std::string(5000, 'x'));
}

// On this machine (no GPU) the CPU device is device 0 and the whole path runs on it.
TEST(cpu_device, runs_a_verbose_setup_and_search_end_to_end) {
    const auto runtime = make_system_runtime();
    int count = 0;
    ASSERT_EQ(runtime->get_device_count(&count), 0);
    if (count != 1) GTEST_SKIP() << "this machine has a CUDA device; the CPU device is not 0";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(init_cuda_device(*runtime, 0, true));
    std::vector<PackedFile> words = {make_packed_file(0, 5), make_packed_file(1, 10)};
    fit_files(*runtime, words.data(), nullptr, words.size(), {5, 10}, true);
    const std::string out = testing::internal::GetCapturedStdout();
    const device_properties p = cpu_device_properties();
    // The name makes the same trip through wide text as the printed listing, so bytes that do not
    // survive decoding change alike on both sides.
    const std::string head =
        "Initializing CUDA\nUsing device 0:\n\nName: " + encode_utf8(decode_utf8(p.name)) +
        "\nCompute Capability: 1.0\nMultiProcessor Count: " +
        std::to_string(p.multi_processor_count) + "\n";
    // Only the head and the tail are compared, as the lines between them, such as clock and
    // memory, differ from machine to machine.
    EXPECT_EQ(out.substr(0, head.size()), head);
    const std::string tail =
        "Device Overlap: 0\n\nBatch: 1/1  Files: 2  Permutations: 2\n"
        "New best fit: Permutation: 1  Media: 2  Free: 0\n";
    // Without this guard a shorter output would make the unsigned subtraction below wrap around,
    // and substr would throw instead of reporting a failed check.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(words, (std::vector<PackedFile>{make_packed_file(0, 5), make_packed_file(1, 10)}));
}
