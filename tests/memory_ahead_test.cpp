// Memory populated ahead by the helper: what this thread writes meanwhile stays as written, from
// any thread, for ranges of any size or alignment, also ranges freed before the helper gets them.
#include "scan/memory_ahead.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t block_bytes = std::size_t{1} << 20;

// Fills blocks of memory while the helper populates each, and checks what was written.
void write_ahead_of_the_helper(unsigned seed) {
    const std::size_t blocks = 8;
    std::unique_ptr<char[]> memory(new char[blocks * block_bytes]);
    for (std::size_t b = 0; b < blocks; ++b) {
        char* block = memory.get() + b * block_bytes;
        populate_ahead(block + 7, block_bytes - 7);  // not on a page's start
        for (std::size_t k = 0; k < block_bytes; ++k) block[k] = static_cast<char>(k * seed + b);
    }
    populate_ahead(memory.get(), 0);
    populate_ahead(memory.get() + 100, 200);  // within one page: nothing to populate
    // A range given back to the system before the helper gets to it.
    void* const gone =
        ::mmap(nullptr, block_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gone, MAP_FAILED);
    ::munmap(gone, block_bytes);
    populate_ahead(gone, block_bytes);
    for (std::size_t b = 0; b < blocks; ++b) {
        const char* block = memory.get() + b * block_bytes;
        for (std::size_t k = 0; k < block_bytes; ++k) {
            ASSERT_EQ(block[k], static_cast<char>(k * seed + b)) << b << " " << k;
        }
    }
}

}  // namespace

TEST(memory_ahead, what_is_written_meanwhile_stays_from_any_thread) {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 3; ++t) threads.emplace_back(write_ahead_of_the_helper, 3 + t);
    write_ahead_of_the_helper(11);
    for (std::thread& thread : threads) thread.join();
}
