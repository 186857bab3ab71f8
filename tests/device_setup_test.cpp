// init_cuda_device and report_cuda_error against a runtime that fails on demand.
#include "fit/device_setup.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <optional>
#include <stdexcept>
#include <string>

#include "fit_test_runtime.hpp"
#include "run_exit.hpp"
#include "text/text.hpp"

namespace {

struct setup_outcome {
    // After run_setup exactly one of result and ended is set: init_cuda_device either returned or
    // threw a run_exit.
    std::optional<bool> result;  // empty when the run ended
    std::optional<run_exit> ended;
    std::string out, err;
};

// Runs init_cuda_device with both streams captured and turns a thrown run_exit into data. The
// captures are read after the catch, so text printed before the throw is kept for the checks too.
setup_outcome run_setup(fit_test_runtime& runtime, std::uint64_t device, bool verbose) {
    setup_outcome outcome;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        outcome.result = init_cuda_device(runtime, device, verbose);
    } catch (const run_exit& ended) {
        outcome.ended = ended;
    }
    outcome.err = testing::internal::GetCapturedStderr();
    outcome.out = testing::internal::GetCapturedStdout();
    return outcome;
}

// The listing expected for test_gpu_properties(), without the "Using device" line, whose number
// varies by row. The space before the line break in the "bytes" lines and the closing empty line
// are part of the output. Sizes such as 65535, 65534, 1 differ per axis, so swapped axes would
// show.
const char* const LISTING =
    "Name: Test GPU 9000\n"
    "Compute Capability: 2.1\n"
    "MultiProcessor Count: 14\n"
    "Clock Rate: 1147000 Hz\n"
    "Warp Size: 32\n"
    "Total Constant Memory: 65536 bytes \n"
    "Total Global Memory: 5368709120 bytes \n"
    "Shared Memory Per Block: 49152 bytes \n"
    "Max Grid Size: (65535, 65534, 1)\n"
    "Max Threads Dim: (1024, 1023, 64)\n"
    "Max Threads Per Block: 1024\n"
    "Regs Per Block: 32768\n"
    "Memory Pitch: 2147483647\n"
    "Texture Alignment: 512\n"
    "Device Overlap: 1\n"
    "\n";

}  // namespace

// A refusal is a return value of false plus one line on stderr that init_cuda_device writes
// itself; unlike a failed runtime call, it throws no run_exit.
TEST(device_setup, refuses_missing_and_unusable_devices_with_one_error_line) {
    device_properties old_device = test_gpu_properties();
    old_device.major = 0;
    struct row {
        const char* what;
        std::vector<device_properties> devices;
        std::uint64_t device;
        bool verbose;
        std::string out, err;
    };
    // Valid numbers run from 0 to the count less one, so 2 is refused with two devices. The number
    // has to be compared in 64 bits: cut to 32 bits, 4294967296 would become 0 and 4294967297
    // would become 1, both of which exist in their rows. No row prints "Using device", so that
    // line has to come after all the refusals.
    const row rows[] = {
        {"no device", {}, 0, false, "", "Error: Found no devices supporting CUDA\n"},
        {"no device, verbose",
         {},
         0,
         true,
         "Initializing CUDA\n",
         "Error: Found no devices supporting CUDA\n"},
        {"number equal to the count",
         {test_gpu_properties(), test_gpu_properties()},
         2,
         false,
         "",
         "Error: No such CUDA device\n"},
        {"2^32 is not device 0",
         {test_gpu_properties()},
         4294967296ull,
         true,
         "Initializing CUDA\n",
         "Error: No such CUDA device\n"},
        {"2^32 + 1 is not device 1",
         {test_gpu_properties(), test_gpu_properties()},
         4294967297ull,
         false,
         "",
         "Error: No such CUDA device\n"},
        {"major revision 0",
         {test_gpu_properties(), old_device},
         1,
         true,
         "Initializing CUDA\n",
         "Error: Selected device does not support CUDA\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        fit_test_runtime runtime;
        runtime.devices = r.devices;
        const setup_outcome outcome = run_setup(runtime, r.device, r.verbose);
        ASSERT_FALSE(outcome.ended);
        EXPECT_EQ(outcome.result, false);
        EXPECT_EQ(outcome.out, r.out);
        EXPECT_EQ(outcome.err, r.err);
        // Still the fake runtime's starting value: a refused device must never have been selected.
        EXPECT_EQ(runtime.selected, -1);
    }
}

TEST(device_setup, a_failed_runtime_call_ends_the_run_naming_its_site) {
    struct row {
        runtime_call failing;
        int status;
        bool verbose;
        std::string out;
        std::wstring line;
    };
    const row rows[] = {
        {runtime_call::device_count, 35, false, "",
         L"Cuda error in file 'trevisk' in line 24 : test failure 35.\n"},
        {runtime_call::device_count, 100, true, "Initializing CUDA\n",
         L"Cuda error in file 'trevisk' in line 24 : test failure 100.\n"},
        {runtime_call::device_properties, 101, false, "",
         L"Cuda error in file 'trevisk' in line 37 : test failure 101.\n"},
        {runtime_call::set_device, 216, false, "",
         L"Cuda error in file 'trevisk' in line 47 : test failure 216.\n"},
        {runtime_call::set_device, 3, true, "Initializing CUDA\nUsing device 1:\n\n",
         L"Cuda error in file 'trevisk' in line 47 : test failure 3.\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "status " << r.status);
        fit_test_runtime runtime;
        // Two good devices let device 1 pass every refusal, so the run reaches whichever call is
        // set to fail.
        runtime.devices = {test_gpu_properties(), test_gpu_properties()};
        runtime.failing = r.failing;
        runtime.failing_status = r.status;
        const setup_outcome outcome = run_setup(runtime, 1, r.verbose);
        // Has to stop the test here, as the lines below dereference ended.
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.ended->status, 1);
        EXPECT_EQ(outcome.ended->stream, console_stream::err);
        EXPECT_EQ(outcome.ended->text, r.line);
        EXPECT_EQ(outcome.out, r.out);
        EXPECT_EQ(outcome.err, "");  // main writes the line, once
    }
}

TEST(device_setup, selects_a_valid_device_quietly_or_with_its_listing) {
    struct row {
        std::uint64_t device;
        bool verbose;
        std::string out;
    };
    const row rows[] = {
        {0, false, ""},
        {1, false, ""},
        {0, true, std::string("Initializing CUDA\nUsing device 0:\n\n") + LISTING},
        {2, true, std::string("Initializing CUDA\nUsing device 2:\n\n") + LISTING},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "device " << r.device << " verbose " << r.verbose);
        fit_test_runtime runtime;
        // Every slot but the chosen one holds a device of another name, so properties read from
        // the wrong index would show up in the listing. The row's number also indexes this list
        // and must stay below 3.
        device_properties wrong_device = test_gpu_properties();
        wrong_device.name = "not this one";
        runtime.devices = {wrong_device, wrong_device, wrong_device};
        runtime.devices[r.device] = test_gpu_properties();
        runtime.selected = 99;  // device 0 too is selected explicitly
        const setup_outcome outcome = run_setup(runtime, r.device, r.verbose);
        ASSERT_FALSE(outcome.ended);
        EXPECT_EQ(outcome.result, true);
        EXPECT_EQ(outcome.out, r.out);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(runtime.selected, static_cast<int>(r.device));
    }
}

TEST(device_setup, report_cuda_error_names_any_site_with_the_runtime_text) {
    fit_test_runtime runtime;
    try {
        report_cuda_error(runtime, 2, SEARCH_SITE, SITE_COPY_BACK);
        // Reached only if the call returns. Without it the test would pass unnoticed, as all its
        // other checks sit in the catch block.
        FAIL() << "report_cuda_error returned";
    } catch (const run_exit& ended) {
        EXPECT_EQ(ended.status, 1);
        EXPECT_EQ(ended.stream, console_stream::err);
        EXPECT_EQ(ended.text,
                  L"Cuda error in file 'trevisk_kernel' in line 178 : test failure 2.\n");
    }
}

// The listing's numbers go through the wide stream, so they follow its locale (digit grouping).
TEST(device_setup, listing_numbers_follow_the_console_locale) {
    std::locale grouped;
    try {
        // The constructor throws runtime_error when the system does not know the name; the test is
        // then skipped, not failed.
        grouped = std::locale("en_US.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "locale en_US.UTF-8 is not installed";
    }
    fit_test_runtime runtime;
    runtime.devices = {test_gpu_properties()};
    // The console stream is shared by the whole process, and imbue hands back the locale it
    // replaces. That one is put back right after the run, before any check; otherwise later tests
    // would get grouped digits and no longer match LISTING.
    const std::locale previous = console_out().imbue(grouped);
    const setup_outcome outcome = run_setup(runtime, 0, true);
    console_out().imbue(previous);
    // Grouping adds commas inside a number, while a comma and a space still part the axes: 65535,
    // 65534, 1 becomes 65,535, 65,534, 1.
    EXPECT_NE(outcome.out.find("Clock Rate: 1,147,000 Hz\n"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("Total Global Memory: 5,368,709,120 bytes \n"), std::string::npos);
    EXPECT_NE(outcome.out.find("Max Grid Size: (65,535, 65,534, 1)\n"), std::string::npos);
}
