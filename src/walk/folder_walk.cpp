// The folder walk: the depth-first order, the folders walked, the folders kept open. Listings
// come from the pool when there is one, else from this thread.
// Why read a folder's whole listing when it is entered: the walk then needs the folder open only
// to open its sub-folders, so it can close folders far up the tree and reopen them when it comes
// back, and a tree of any depth is walked within a fixed number of open files.
#include "walk/folder_walk.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "run_exit.hpp"
#include "walk/folder_listing.hpp"
#include "walk/folder_set.hpp"
#include "walk/walk_prefetch.hpp"
#include "walk/walk_threads.hpp"

namespace {

// Folders the walk keeps open at most; deeper ones close the shallowest, which is reopened when
// the walk comes back to it. Well below the usual limit of 1024 open files; the pool adds one
// folder per thread at most.
constexpr std::size_t max_open_folders = 32;
// A walk of this many entries gives the memory its pool freed back to the system.
constexpr std::size_t trimmed_walk_entries = std::size_t{1} << 16;
// Folders the walked set holds before it first grows (a table of 48 kB, small for the walks of
// one listed unit each); it doubles from there.
constexpr std::size_t expected_folders = 1024;

walk_test_hook test_hook = nullptr;

// A folder being walked. The walk keeps the slots of levels it has left (their fd -1), so that
// the next folder at that depth reuses their storage.
struct walk_level {
    int fd = -1;                  // -1 while closed to keep the open folders bounded
    folder_id id;                 // its identity, checked when it is reopened
    std::size_t path_length = 0;  // path up to and with the "/" its entries' names follow
    std::size_t name_start = 0;   // where its own name begins in path
    bool is_link = false;
    folder_listing listing;
    // The pool's job for each folder entry, in entry order (null where there is none); empty when
    // this thread listed it.
    std::vector<std::shared_ptr<walk_job>> jobs;
    std::size_t next = 0;
    std::size_t folders_met = 0;  // folder entries met so far
};

class folder_walk {
  public:
    folder_walk(const std::string& top, const walk_options& options, walk_visitor& visitor)
        : options_(options), visitor_(visitor), path_(top) {
        if (!path_.empty() && path_.back() != '/') path_ += '/';
        relative_start_ = path_.size();
    }

    ~folder_walk() {
        const bool pooled = pool_ != nullptr;
        pool_.reset();  // its threads use the top folder
        // The listings the pool's threads held are free now, but in their threads' heaps, where
        // the rest of the run cannot reuse them: after a large walk they go back to the system
        // (a few MB of peak memory on a million files). A small walk keeps them: trimming costs
        // a pass over every heap.
        if (pooled && entries_met_ >= trimmed_walk_entries) ::malloc_trim(0);
        for (const walk_level& level : levels_) {
            if (level.fd >= 0) ::close(level.fd);
        }
    }
    folder_walk(const folder_walk&) = delete;
    folder_walk& operator=(const folder_walk&) = delete;

    void run(const std::string& top);

  private:
    void step();
    void meet_folder(const listed_entry& entry, const char* name, std::shared_ptr<walk_job>& job);
    bool open_folder(const char* name, std::shared_ptr<walk_job>& job, int& fd);
    void leave_level();
    walk_level& new_level();
    void list_level(walk_level& level, const std::shared_ptr<walk_job>& job);
    void report_passed(const walk_level& level);
    int level_fd(std::size_t k);
    void reopen(std::size_t k);
    void keep_open_bounded();
    walk_entry entry_of(std::size_t depth, entry_kind kind, bool is_link, std::uint64_t size,
                        std::int64_t modified = 0) const {
        return walk_entry{path_, relative_start_, depth, kind, is_link, size, modified};
    }
    // Where a file's data lives.
    static file_identity file_data(const listed_entry& entry) {
        return {static_cast<std::uint64_t>(entry.id.device),
                static_cast<std::uint64_t>(entry.id.inode)};
    }
    walk_entry file_entry(std::size_t depth, const listed_entry& entry) const {
        return walk_entry{path_,
                          relative_start_,
                          depth,
                          entry_kind::file,
                          entry.is_link,
                          entry.size,
                          entry.modified.tv_sec,
                          file_data(entry),
                          entry.more_names,
                          entry.readable};
    }

    const walk_options& options_;
    walk_visitor& visitor_;
    std::string path_;
    std::size_t relative_start_ = 0;
    std::vector<walk_level> levels_;  // the first depth_ are the folders being walked
    std::size_t depth_ = 0;
    folder_set walked_{expected_folders};
    std::size_t open_count_ = 0;
    std::size_t entries_met_ = 0;
    std::size_t first_closable_ = 0;  // the pool keeps the top open
    dev_t top_device_ = 0;
    std::unique_ptr<walk_prefetch> pool_;
};

void folder_walk::run(const std::string& top) {
    struct stat info;
    if (::stat(top.c_str(), &info) != 0) fail_scan(L"cannot read the status of", top, errno);
    const int fd = ::open(top.c_str(), open_folder_flags);
    if (fd < 0) fail_scan(L"cannot list folder", top, errno);
    top_device_ = info.st_dev;
    walk_level& level = new_level();
    level.fd = fd;
    level.id = {info.st_dev, info.st_ino};
    level.path_length = path_.size();
    walked_.insert(level.id);
    ++open_count_;
    std::shared_ptr<walk_job> job;
    const std::size_t threads = walk_threads(options_);
    if (threads > 1) {
        pool_ = std::make_unique<walk_prefetch>(fd, path_, options_, top_device_, threads - 1,
                                                test_hook == nullptr);
        first_closable_ = 1;
        job = pool_->top_job(level.id);
        pool_->settle(job);
    }
    list_level(level, job);
    report_passed(level);
    while (depth_ > 0) step();
}

void folder_walk::step() {
    walk_level& level = levels_[depth_ - 1];
    if (level.next == level.listing.entries.size()) {
        leave_level();
        return;
    }
    const listed_entry& entry = level.listing.entries[level.next++];
    ++entries_met_;
    const char* name = level.listing.name(entry);
    path_.resize(level.path_length);
    path_.append(name, entry.name_size);
    const std::size_t depth = depth_;
    switch (entry.kind) {
        case entry_kind::file:
            visitor_.file(file_entry(depth, entry));
            break;
        case entry_kind::other:
            visitor_.other(entry_of(depth, entry_kind::other, entry.is_link, 0));
            break;
        case entry_kind::folder: {
            std::shared_ptr<walk_job> job;
            if (!level.jobs.empty()) job = std::move(level.jobs[level.folders_met]);
            ++level.folders_met;
            meet_folder(entry, name, job);  // may move levels_, not the entries or names
            if (job != nullptr) pool_->retire(std::move(job));
            break;
        }
    }
}

void folder_walk::meet_folder(const listed_entry& entry, const char* name,
                              std::shared_ptr<walk_job>& job) {
    if (walked_.contains(entry.id) ||
        (options_.one_file_system && entry.id.device != top_device_)) {
        if (job != nullptr) pool_->abandon(job);
        visitor_.passed_by(entry_of(depth_, entry_kind::folder, entry.is_link, 0));
        return;
    }
    if (test_hook != nullptr) test_hook(path_);
    int fd = -1;
    if (!open_folder(name, job, fd)) {
        visitor_.passed_by(entry_of(depth_, entry_kind::folder, entry.is_link, 0));
        return;
    }
    const std::size_t depth = depth_;
    if (!visitor_.enter(
            entry_of(depth, entry_kind::folder, entry.is_link, 0, entry.modified.tv_sec))) {
        if (fd >= 0) {
            ::close(fd);
            --open_count_;
        }
        if (job != nullptr) pool_->abandon(job);
        return;
    }
    walked_.insert(entry.id);
    const std::size_t name_start = levels_[depth_ - 1].path_length;
    const folder_id id = entry.id;
    const bool is_link = entry.is_link;
    walk_level& child = new_level();  // entry's storage stays, not its place in levels_
    child.fd = fd;
    child.id = id;
    child.name_start = name_start;
    child.is_link = is_link;
    path_ += '/';
    child.path_length = path_.size();
    list_level(child, job);
    report_passed(child);
    keep_open_bounded();
}

// Opens the folder (here, or by the pool's job); false when it is gone since its status query
// (or replaced by a file), which passes it by like an entry that is gone before it.
bool folder_walk::open_folder(const char* name, std::shared_ptr<walk_job>& job, int& fd) {
    int error = 0;
    if (job != nullptr) {
        pool_->settle(job);
        error = job->open_error;
        if (error != 0) pool_->abandon(job);
    } else {
        fd = ::openat(level_fd(depth_ - 1), name, open_folder_flags);
        if (fd < 0) error = errno;
        if (fd >= 0) ++open_count_;
    }
    if (error == 0) return true;
    if (error == ENOENT || error == ENOTDIR) return false;
    fail_scan(L"cannot list folder", path_, error);
}

// The next level's slot, emptied, its storage kept.
walk_level& folder_walk::new_level() {
    if (depth_ == levels_.size()) levels_.emplace_back();
    walk_level& level = levels_[depth_++];
    level.fd = -1;
    level.listing.clear();
    level.jobs.clear();
    level.next = 0;
    level.folders_met = 0;
    return level;
}

// The level's fd is in levels_ (and so closed by the destructor) before its listing is read.
void folder_walk::list_level(walk_level& level, const std::shared_ptr<walk_job>& job) {
    if (job != nullptr) {
        pool_->take(*job, level.listing);
        if (job->crash) std::rethrow_exception(job->crash);
        if (job->failure.what != nullptr) raise_walk_failure(job->failure);
        level.jobs.swap(job->children);  // the level's old storage goes with the job
        return;
    }
    const walk_failure failure =
        read_listing(level.fd, path_, relative_start_, options_, level.listing);
    if (failure.what != nullptr) raise_walk_failure(failure);
}

// The entries the level's listing left out, each with its path, as the walk enters the level.
void folder_walk::report_passed(const walk_level& level) {
    for (const std::size_t start : level.listing.passed) {
        path_.resize(level.path_length);
        path_ += level.listing.names.data() + start;
        visitor_.passed_by(entry_of(depth_, entry_kind::other, false, 0));
    }
    path_.resize(level.path_length);
}

void folder_walk::leave_level() {
    walk_level& level = levels_[depth_ - 1];
    const bool has_parent = depth_ > 1;
    if (has_parent) {
        walk_level& parent = levels_[depth_ - 2];
        // A folder the pool listed opens no sub-folder from here.
        const bool parent_needed =
            parent.fd < 0 && parent.folders_met < parent.listing.folders && parent.jobs.empty();
        if (parent_needed && level.fd >= 0 && !level.is_link) {
            // Back up by "..": the parent of a folder reached by name is the folder it was
            // listed in, unless the tree changed; the identity check tells.
            const int up = ::openat(level.fd, "..", open_folder_flags);
            struct stat info;
            if (up >= 0 && ::fstat(up, &info) == 0 &&
                folder_id{info.st_dev, info.st_ino} == parent.id) {
                parent.fd = up;
                ++open_count_;
            } else if (up >= 0) {
                ::close(up);
            }
        }
    }
    if (level.fd >= 0) {
        ::close(level.fd);
        level.fd = -1;
        --open_count_;
    }
    const std::size_t depth = depth_ - 1;
    path_.resize(level.path_length > 0 ? level.path_length - 1 : 0);
    const bool is_link = level.is_link;
    level.listing.recycle();
    --depth_;
    if (has_parent) visitor_.leave(entry_of(depth, entry_kind::folder, is_link, 0));
}

int folder_walk::level_fd(std::size_t k) {
    if (levels_[k].fd < 0) reopen(k);
    return levels_[k].fd;
}

// Reopens folder k from the nearest open folder above it, name by name, each checked against
// the identity it had when it was walked into.
void folder_walk::reopen(std::size_t k) {
    std::size_t from = k;
    while (from > 0 && levels_[from].fd < 0) --from;
    const std::string saved = path_;
    int fd = levels_[from].fd;
    bool owned = false;
    if (fd < 0) {
        const std::string top = path_.substr(0, relative_start_);
        fd = ::open(top.c_str(), open_folder_flags);
        if (fd < 0) fail_scan(L"cannot list folder", top, errno);
        owned = true;
    }
    for (std::size_t i = from + 1; i <= k; ++i) {
        const walk_level& level = levels_[i];
        const std::string name =
            saved.substr(level.name_start, level.path_length - 1 - level.name_start);
        const int next = ::openat(fd, name.c_str(), open_folder_flags);
        const int error = errno;
        if (owned) ::close(fd);
        struct stat info;
        const std::string where = saved.substr(0, level.path_length - 1);
        if (next < 0) fail_scan(L"cannot list folder", where, error);
        if (::fstat(next, &info) != 0 || !(folder_id{info.st_dev, info.st_ino} == level.id)) {
            ::close(next);
            fail_scan(L"cannot list folder", where, L"it was moved while it was walked");
        }
        fd = next;
        owned = true;
    }
    levels_[k].fd = fd;
    ++open_count_;
    keep_open_bounded();
}

void folder_walk::keep_open_bounded() {
    for (std::size_t k = first_closable_; open_count_ > max_open_folders && k + 1 < depth_; ++k) {
        if (levels_[k].fd >= 0) {
            ::close(levels_[k].fd);
            levels_[k].fd = -1;
            --open_count_;
        }
    }
}

}  // namespace

void walk_folder(const std::string& top, const walk_options& options, walk_visitor& visitor) {
    folder_walk(top, options, visitor).run(top);
}

void set_walk_test_hook(walk_test_hook hook) {
    test_hook = hook;
}
