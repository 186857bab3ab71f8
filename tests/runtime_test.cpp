// The machine's device list: the CUDA devices first, then the CPU device.
#include "fit/runtime.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "fit/cpu_device.hpp"
#include "fit/fit_kernel.hpp"

TEST(system_runtime, lists_the_cpu_device_after_the_cuda_devices) {
    const auto runtime = make_system_runtime();
    int count = 0;
    ASSERT_EQ(runtime->get_device_count(&count), 0);
    ASSERT_GE(count, 1);
    const int cpu = count - 1;
    device_properties p;
    ASSERT_EQ(runtime->get_device_properties(&p, cpu), 0);
    EXPECT_FALSE(p.name.empty());
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 0);
    EXPECT_EQ(p.multi_processor_count, static_cast<int>(cpu_hardware_threads()));
    EXPECT_EQ(p.max_threads_per_block, static_cast<int>(THREADS_PER_BLOCK));
    EXPECT_EQ(p.shared_mem_per_block, BLOCK_SHARED_BYTES);
    EXPECT_GT(p.total_global_mem, 0u);
    EXPECT_NE(runtime->get_device_properties(&p, count), 0);

    ASSERT_EQ(runtime->set_device(cpu), 0);
    EXPECT_TRUE(runtime->selected_device_is_cpu());
    EXPECT_EQ(runtime->error_string(2), "out of memory");
}

TEST(system_runtime, cuda_device_gives_the_cpu_devices_block_results) {
    const auto runtime = make_system_runtime();
    int count = 0;
    ASSERT_EQ(runtime->get_device_count(&count), 0);
    if (count < 2) GTEST_SKIP() << "no CUDA device on this machine (or a build without CUDA)";
    // Device 0 is then a GPU: its block results must equal the CPU device's.
    ASSERT_EQ(runtime->set_device(0), 0);
    std::vector<PackedFile> words;
    for (unsigned i = 0; i < MAX_BATCH_FILES; ++i)
        words.push_back(make_packed_file(i, 97 * i % 41 + 3));
    std::uint64_t* h_buf = nullptr;
    std::uint64_t* d_buf = nullptr;
    ASSERT_EQ(runtime->alloc_host(&h_buf, RESULT_BUF_BYTES), 0);
    ASSERT_EQ(runtime->alloc_device(&d_buf, RESULT_BUF_BYTES), 0);
    ASSERT_EQ(runtime->upload_batch(words.data(), MAX_BATCH_FILES), 0);
    ASSERT_EQ(runtime->launch_fit_kernel(MAX_BATCH_BLOCKS, 0, 3628800, 10, d_buf, {30, 100}), 0);
    ASSERT_EQ(runtime->copy_results(h_buf, d_buf, RESULT_BUF_BYTES), 0);
    std::vector<std::uint64_t> expected(2 * MAX_BATCH_BLOCKS);
    cpu_launch_fit_kernel(words.data(), MAX_BATCH_BLOCKS, 0, 3628800, 10, expected.data(),
                          {30, 100});
    EXPECT_EQ(std::vector<std::uint64_t>(h_buf, h_buf + 2 * MAX_BATCH_BLOCKS), expected);
    runtime->free_device(d_buf);
    runtime->free_host(h_buf);
}
