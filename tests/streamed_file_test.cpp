// A long file written through its descriptor with its room reserved ahead and its writeback begun
// behind: the bytes as written over several steps and no room kept past them, a failed write that
// stops the writing, a device written as it is.
#include "report/streamed_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_tree.hpp"

TEST(streamed_file, the_bytes_come_back_as_written_over_several_steps) {
    temp_tree tree;
    const std::string path = tree.path("long.jsonl");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    std::string expected;
    {
        streamed_file out(fd);
        // 20 MB in pieces of changing sizes: the writeback helper starts and runs behind.
        for (std::size_t k = 0; expected.size() < (std::size_t{20} << 20); ++k) {
            const std::string piece(1 + (k * 7919) % 300'000, static_cast<char>('a' + k % 26));
            ASSERT_TRUE(out.write(piece.data(), piece.size()));
            expected += piece;
        }
        EXPECT_FALSE(out.failed());
        EXPECT_EQ(out.written(), expected.size());
        EXPECT_TRUE(out.finish());
    }
    // The room reserved a step ahead of the last write is given back: what stays allocated is
    // the bytes' own (a file system's blocks, a little more at most).
    struct stat info;
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), expected.size());
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, expected.size() + (1u << 20));
    ASSERT_EQ(::fsync(fd), 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(tree.read("long.jsonl") == expected);
}

TEST(streamed_file, a_failed_write_stops_the_writing_and_a_device_is_written_as_it_is) {
    const std::string piece(1 << 20, 'x');
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        streamed_file out(full);
        EXPECT_FALSE(out.write(piece.data(), piece.size()));
        EXPECT_TRUE(out.failed());
        EXPECT_EQ(out.error(), ENOSPC);
        EXPECT_FALSE(out.write("{}\n", 3));
        EXPECT_EQ(out.written(), 0u);
        EXPECT_FALSE(out.finish());
    }
    ::close(full);
    const int null = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    {
        streamed_file out(null);
        for (int k = 0; k < 20; ++k) ASSERT_TRUE(out.write(piece.data(), piece.size()));
        EXPECT_EQ(out.written(), 20u * piece.size());
        EXPECT_TRUE(out.finish());
    }
    ::close(null);
}
