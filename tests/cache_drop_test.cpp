// Dropping a large file's cached pages: they leave the cache and the bytes stay; a small file, a
// device and a missing name are left alone.
#include "report/cache_drop.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace {

// The pages of the file at path that are in the page cache.
std::size_t cached_pages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    void* map = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((static_cast<std::size_t>(size) + page - 1) / page);
    std::size_t cached = 0;
    if (::mincore(map, static_cast<std::size_t>(size), resident.data()) == 0) {
        for (const unsigned char flags : resident) cached += flags & 1u;
    }
    ::munmap(map, static_cast<std::size_t>(size));
    return cached;
}

// A file of these bytes, written and synced, its pages left in the cache.
void write_synced(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ASSERT_EQ(::close(fd), 0);
}

}  // namespace

TEST(cache_drop, a_large_files_pages_leave_the_cache_and_its_bytes_stay) {
    temp_tree tree;
    struct statfs where;
    ASSERT_EQ(::statfs(tree.root().c_str(), &where), 0);
    // The memory file system's pages are the files themselves: nothing can be dropped there.
    if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "the temporary folder is on tmpfs";
    std::string large(static_cast<std::size_t>(cache_drop_size) + 12345, '\0');
    for (std::size_t k = 0; k < large.size(); ++k) large[k] = static_cast<char>('a' + k % 23);
    const std::string small(1 << 20, 's');
    write_synced(tree.path("old.jsonl"), large);
    write_synced(tree.path("small.jsonl"), small);
    const std::size_t small_cached = cached_pages(tree.path("small.jsonl"));
    ASSERT_GT(cached_pages(tree.path("old.jsonl")), 0u);
    {
        const cache_drop drop(tree.path("old.jsonl"));
        const cache_drop not_large(tree.path("small.jsonl"));
        const cache_drop device("/dev/null");
        const cache_drop missing(tree.path("no such file"));
        const cache_drop none("");
    }
    EXPECT_EQ(cached_pages(tree.path("old.jsonl")), 0u);
    EXPECT_EQ(cached_pages(tree.path("small.jsonl")), small_cached);
    EXPECT_TRUE(tree.read("old.jsonl") == large);
    EXPECT_TRUE(tree.read("small.jsonl") == small);
}
