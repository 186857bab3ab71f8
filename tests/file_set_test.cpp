// A set of files renamed into place together: members finished on other threads while more are
// added, a large file it replaces let go on a helper thread, and nothing of it open after that.
#include "report/file_set.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_tree.hpp"

namespace {

// How many of this process's descriptors lead to a file that was removed.
int removed_files_held() {
    int held = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    while (const dirent* entry = ::readdir(fds)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        if (std::string(target, static_cast<std::size_t>(length)).find(" (deleted)") !=
            std::string::npos) {
            ++held;
        }
    }
    ::closedir(fds);
    return held;
}

}  // namespace

TEST(file_set, a_large_replaced_file_is_let_go_after_the_renames) {
    temp_tree tree;
    tree.file("big.jsonl", std::uint64_t{40} << 20);  // sparse, over the size held apart
    tree.write("small.txt", "old\n");
    std::wstring reason;
    const output_folder folder = open_output_folder(tree.root(), false, reason);
    ASSERT_TRUE(folder.is_open());
    ASSERT_EQ(removed_files_held(), 0);
    {
        file_set set;
        for (const char* name : {"big.jsonl", "small.txt"}) {
            std::FILE* file = set.add(folder, name);
            ASSERT_NE(file, nullptr);
            ASSERT_GE(std::fputs("new\n", file), 0);
            ASSERT_TRUE(set.finish(file, true));
        }
        EXPECT_FALSE(set.commit().failed);
    }
    EXPECT_EQ(tree.read("big.jsonl"), "new\n");
    EXPECT_EQ(tree.read("small.txt"), "new\n");
    // The helper closes what it held; a descriptor left behind would keep the old blocks.
    int held = removed_files_held();
    for (int wait = 0; held > 0 && wait < 500; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = removed_files_held();
    }
    EXPECT_EQ(held, 0);
}

TEST(file_set, members_are_finished_on_other_threads_while_more_are_added) {
    temp_tree tree;
    std::wstring reason;
    const output_folder folder = open_output_folder(tree.root(), false, reason);
    ASSERT_TRUE(folder.is_open());
    constexpr int members = 100;
    {
        file_set set;
        std::vector<std::future<bool>> writers;
        for (int k = 0; k < members; ++k) {
            const std::string name = "member-" + std::to_string(k);
            std::FILE* file = set.add(folder, name);
            ASSERT_NE(file, nullptr);
            writers.push_back(std::async(std::launch::async, [&set, file, name] {
                const bool written = std::fputs(name.c_str(), file) >= 0;
                const int back = set.read_back(file);
                if (back >= 0) ::close(back);
                return set.finish(file, written) && back >= 0;
            }));
        }
        for (std::future<bool>& writer : writers) EXPECT_TRUE(writer.get());
        EXPECT_FALSE(set.commit().failed);
    }
    for (int k = 0; k < members; ++k) {
        const std::string name = "member-" + std::to_string(k);
        EXPECT_EQ(tree.read(name), name);
    }
    EXPECT_EQ(listing(tree.root()).size(), std::size_t{members});
}
