// The pool's walk against the one-thread walk: the same visitor calls in the same order and the
// same failure, on seeded random trees, with folders that vanish, and at any depth.
#include "walk/folder_walk.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

constexpr std::size_t thread_counts[] = {2, 3, 8};

// Every call the walk makes, as one line each, then the failure line if there was one; the top
// folder written as TOP, so that walks of trees made alike in two places compare.
class recording_visitor : public walk_visitor {
  public:
    explicit recording_visitor(char refused) : refused_(refused) {}
    void file(const walk_entry& entry) override { record("file", entry); }
    bool enter(const walk_entry& entry) override {
        record("enter", entry);
        // Refused folders are not marked walked: a second route to them may enter them.
        const std::size_t slash = entry.path.rfind('/');
        return entry.path[slash + 1] != refused_;
    }
    void leave(const walk_entry& entry) override { record("leave", entry); }
    void other(const walk_entry& entry) override { record("other", entry); }
    void passed_by(const walk_entry& entry) override { record("passed", entry); }
    std::vector<std::string> calls;

  private:
    void record(const char* what, const walk_entry& entry) {
        // A long path as its length and hash: a deep tree's calls would hold its depth squared.
        const std::string path = entry.path.size() <= long_path
                                     ? entry.path
                                     : std::to_string(entry.path.size()) + "#" +
                                           std::to_string(std::hash<std::string>()(entry.path));
        calls.push_back(
            std::string(what) + " " + path + " below=" + std::to_string(entry.relative_start) +
            " depth=" + std::to_string(entry.depth) + " link=" + std::to_string(entry.is_link) +
            " size=" + std::to_string(entry.size));
    }
    static constexpr std::size_t long_path = 300;
    char refused_;
};

std::vector<std::string> walk_calls(const std::string& top, walk_options options,
                                    std::size_t threads, char refused = '\0') {
    options.threads = threads;
    recording_visitor visitor(refused);
    try {
        walk_folder(top, options, visitor);
    } catch (const run_exit& exit) {
        visitor.calls.push_back("failure " + std::to_string(exit.status) + " " +
                                encode_utf8(exit.text));
    }
    for (std::string& call : visitor.calls) {
        for (std::size_t at = call.find(top); at != std::string::npos; at = call.find(top, at)) {
            call.replace(at, top.size(), "TOP");
        }
    }
    return visitor.calls;
}

bool has_failure(const std::vector<std::string>& calls) {
    return !calls.empty() && calls.back().rfind("failure", 0) == 0;
}

// A random tree: files of random sizes, folders, links to files and folders (up the tree, across
// it, to itself), dangling links, pipes, and now and then an entry whose status query fails
// (a link through a name longer than any file name: "File name too long", even for root).
class random_tree {
  public:
    random_tree(const temp_tree& tree, unsigned seed, bool with_failures)
        : tree_(tree), random_(seed), with_failures_(with_failures) {
        folders_.push_back("");
        fill("", 0);
    }

  private:
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }
    std::string name() {
        static const char letters[] = "abcdrxyz";
        std::string text;
        for (std::size_t k = 1 + pick(3); k > 0; --k) text += letters[pick(8)];
        return text + std::to_string(serial_++);
    }
    void fill(const std::string& folder, std::size_t depth) {
        const std::string prefix = folder.empty() ? "" : folder + "/";
        for (std::size_t n = depth == 0 ? 6 + pick(10) : pick(7); n > 0; --n) {
            const std::string entry = prefix + name();
            const std::size_t kind = pick(20);
            if (kind < 8) {
                tree_.file(entry, pick(5000));
            } else if (kind < 13 && depth < 4) {
                tree_.folder(entry);
                folders_.push_back(entry);
                fill(entry, depth + 1);
            } else if (kind < 15) {
                tree_.symlink(tree_.path(folders_[pick(folders_.size())]), entry);
            } else if (kind < 16) {
                tree_.file(entry + "_target", 7);
                tree_.symlink(tree_.path(entry + "_target"), entry);
            } else if (kind < 17) {
                tree_.symlink("missing", entry);
            } else if (kind < 18) {
                mkfifo(tree_.path(entry).c_str(), 0644);
            } else if (kind < 19 && with_failures_ && pick(2) == 0) {
                tree_.symlink(std::string(300, 'n'), entry);
            } else if (kind < 19 && with_failures_ && geteuid() != 0 && depth < 4) {
                tree_.folder(entry);  // cannot be listed, unless the tests run as root
                chmod(tree_.path(entry).c_str(), 0);
            }
        }
    }

    const temp_tree& tree_;
    std::mt19937 random_;
    bool with_failures_;
    std::vector<std::string> folders_;
    std::size_t serial_ = 0;
};

}  // namespace

TEST(walk_prefetch, the_pool_walks_random_trees_as_one_thread_does) {
    struct case_row {
        const char* label;
        entry_order order;
        std::vector<std::string> excludes;
        char refused;
    };
    const case_row cases[] = {
        {"listing order", entry_order::listing, {}, '\0'},
        {"by name", entry_order::name, {}, '\0'},
        {"by time", entry_order::time, {}, '\0'},
        {"excludes", entry_order::listing, {"x*", "/a*/*"}, '\0'},
        {"refused folders", entry_order::listing, {}, 'r'},
    };
    std::size_t failed_walks = 0;
    std::size_t whole_walks = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        temp_tree tree;
        random_tree made(tree, seed, seed % 2 == 0);
        for (const case_row& row : cases) {
            SCOPED_TRACE(std::string(row.label) + ", seed " + std::to_string(seed));
            walk_options options;
            options.order = row.order;
            for (const std::string& text : row.excludes) {
                options.excludes.push_back(read_exclude_pattern(text, false));
            }
            const std::vector<std::string> expected =
                walk_calls(tree.root(), options, 1, row.refused);
            (has_failure(expected) ? failed_walks : whole_walks) += 1;
            for (const std::size_t threads : thread_counts) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                EXPECT_EQ(walk_calls(tree.root(), options, threads, row.refused), expected);
            }
        }
    }
    // The seeds give both kinds of walk, or the comparison above proves less than it says.
    EXPECT_GT(failed_walks, 5u);
    EXPECT_GT(whole_walks, 5u);
}

namespace {

// What the hook does to the folder it is called with, when the folder's name starts with
// the letter.
struct vanish_rule {
    char letter;
    enum class action { rename_away, replace_by_file, replace_by_loop } act;
};
const vanish_rule* hook_rule = nullptr;
std::string hook_spare;  // where renamed folders go, outside the walked tree

void vanish_hook(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (hook_rule == nullptr || path[slash + 1] != hook_rule->letter) return;
    static int serial = 0;
    const std::string away = hook_spare + "/" + std::to_string(serial++);
    if (std::rename(path.c_str(), away.c_str()) != 0) return;
    if (hook_rule->act == vanish_rule::action::replace_by_file) {
        close(open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    } else if (hook_rule->act == vanish_rule::action::replace_by_loop) {
        symlink(path.c_str(), path.c_str());
    }
}

}  // namespace

TEST(walk_prefetch, folders_that_vanish_before_their_opening_are_met_alike) {
    const vanish_rule rules[] = {
        {'a', vanish_rule::action::rename_away},
        {'b', vanish_rule::action::replace_by_file},
        {'c', vanish_rule::action::replace_by_loop},  // opening it fails: the walk ends
    };
    set_walk_test_hook(vanish_hook);
    for (const vanish_rule& rule : rules) {
        for (unsigned seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("letter " + std::string(1, rule.letter) + ", seed " +
                         std::to_string(seed));
            std::vector<std::string> expected;
            for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
                temp_tree tree;  // made afresh: the hook changes it
                temp_tree spare;
                hook_spare = spare.root();
                random_tree made(tree, seed, false);
                tree.folder(std::string(1, rule.letter) + "_first/inner");
                tree.file(std::string(1, rule.letter) + "_first/inner/f", 3);
                hook_rule = &rule;
                const std::vector<std::string> calls =
                    walk_calls(tree.root(), walk_options{}, threads);
                hook_rule = nullptr;
                if (threads == 1) {
                    expected = calls;
                    EXPECT_EQ(has_failure(calls), rule.act == vanish_rule::action::replace_by_loop);
                } else {
                    EXPECT_EQ(calls, expected);
                }
            }
        }
    }
    set_walk_test_hook(nullptr);
}

// Deeper than a path the system opens in one call and with fewer open files allowed than levels:
// the pool leaves the deep part to the walk's thread, which keeps its open folders bounded.
TEST(walk_prefetch, a_tree_of_5000_levels_is_walked_within_64_open_files) {
    constexpr int depth = 5000;
    temp_tree tree;
    int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int k = 0; k < depth; ++k) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        close(openat(fd, "f", O_WRONLY | O_CREAT, 0644));
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        close(fd);
        fd = next;
    }
    close(fd);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit bounded = saved;
    bounded.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &bounded), 0);
    const std::vector<std::string> one = walk_calls(tree.root(), walk_options{}, 1);
    const std::vector<std::string> pool = walk_calls(tree.root(), walk_options{}, 8);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_FALSE(has_failure(one)) << one.back();
    EXPECT_EQ(one.size(), 3u * depth);  // each level: its file, entering d, leaving d
    EXPECT_TRUE(pool == one);

    // Removed from the bottom up: whole paths this long cannot be removed by name.
    std::vector<int> fds{open(tree.root().c_str(), O_RDONLY | O_DIRECTORY)};
    for (int k = 0; k < depth; ++k) fds.push_back(openat(fds.back(), "d", O_RDONLY | O_DIRECTORY));
    for (int k = depth; k > 0; --k) {
        unlinkat(fds[k], "f", 0);
        close(fds[k]);
        unlinkat(fds[k - 1], "d", AT_REMOVEDIR);
    }
    unlinkat(fds[0], "f", 0);
    close(fds[0]);
}

TEST(walk_prefetch, the_thread_setting_is_a_number_from_1_to_64) {
    temp_tree tree;
    tree.file("a/b.txt", 5);
    const std::vector<std::string> expected = walk_calls(tree.root(), walk_options{}, 1);
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"3", true},  {"64", true}, {"0", false},
        {"65", false}, {"x", false}, {"", false},  {"2 ", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string("'") + row.first + "'");
        setenv("TREVISK_SCAN_THREADS", row.first, 1);
        const std::vector<std::string> calls = walk_calls(tree.root(), walk_options{}, 0);
        if (row.second) {
            EXPECT_EQ(calls, expected);
        } else {
            EXPECT_EQ(calls, std::vector<std::string>{
                                 "failure 1 Error: TREVISK_SCAN_THREADS must be a number of "
                                 "threads from 1 to 64, not '" +
                                 std::string(row.first) + "'\n"});
        }
    }
    unsetenv("TREVISK_SCAN_THREADS");
}
