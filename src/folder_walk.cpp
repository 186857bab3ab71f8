// The folder walk over Linux directory listings (getdents64) and status queries relative to
// the open folder.
// Why read a folder's whole listing when it is entered: the walk then needs the folder open only
// to open its sub-folders, so it can close folders far up the tree and reopen them when it comes
// back, and a tree of any depth is walked within a fixed number of open files.
#include "folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "progress_line.hpp"
#include "run_exit.hpp"
#include "text.hpp"
#include "walk_progress.hpp"

namespace {

// Folders the walk keeps open at most; deeper ones close the shallowest, which is reopened when
// the walk comes back to it. Well below the usual limit of 1024 open files.
constexpr std::size_t max_open_folders = 32;
constexpr std::size_t listing_buffer_bytes = 32 * 1024;
constexpr int open_folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

walk_test_hook test_hook = nullptr;

struct folder_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const folder_id& other) const {
        return device == other.device && inode == other.inode;
    }
};

struct folder_id_hash {
    std::size_t operator()(const folder_id& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 1000003u ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

// A listed entry, judged by its status query.
struct listed_entry {
    std::string name;
    entry_kind kind = entry_kind::other;
    bool is_link = false;
    std::uint64_t size = 0;
    folder_id id;  // a folder's identity
    timespec modified{};
};

// A folder being walked.
struct walk_level {
    int fd = -1;                  // -1 while closed to keep the open folders bounded
    folder_id id;                 // its identity, checked when it is reopened
    std::size_t path_length = 0;  // path up to and with the "/" its entries' names follow
    std::size_t name_start = 0;   // where its own name begins in path
    bool is_link = false;
    std::vector<listed_entry> entries;
    std::size_t next = 0;
    std::size_t folders_left = 0;  // folder entries not yet met
};

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path,
                            const std::wstring& reason) {
    fail_run(std::wstring(what) + L" '" + decode_utf8(path) + L"': " + reason);
}

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path, int error) {
    fail_scan(
        what, path,
        decode_utf8(boost::system::error_code(error, boost::system::system_category()).message()));
}

bool is_gone(int error) {
    // Gone since the listing, a dangling link, or links that loop: nothing to count.
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

class folder_walk {
  public:
    folder_walk(const std::string& top, const walk_options& options, walk_visitor& visitor)
        : options_(options), visitor_(visitor), path_(top) {
        if (!path_.empty() && path_.back() != '/') path_ += '/';
        relative_start_ = path_.size();
    }

    ~folder_walk() {
        for (const walk_level& level : levels_) {
            if (level.fd >= 0) ::close(level.fd);
        }
    }
    folder_walk(const folder_walk&) = delete;
    folder_walk& operator=(const folder_walk&) = delete;

    void run(const std::string& top);

  private:
    void step();
    void meet_folder(const listed_entry& entry);
    void leave_level();
    std::vector<listed_entry> read_folder(int fd);
    void push_level(walk_level level);
    bool judge(int fd, const dirent64& raw, listed_entry& entry);
    void order_entries(std::vector<listed_entry>& entries) const;
    int level_fd(std::size_t k);
    void reopen(std::size_t k);
    void keep_open_bounded();
    walk_entry entry_of(std::size_t depth, entry_kind kind, bool is_link,
                        std::uint64_t size) const {
        return walk_entry{path_, relative_start_, depth, kind, is_link, size};
    }

    const walk_options& options_;
    walk_visitor& visitor_;
    std::string path_;
    std::size_t relative_start_ = 0;
    std::vector<walk_level> levels_;
    std::unordered_set<folder_id, folder_id_hash> walked_;
    std::size_t open_count_ = 0;
    dev_t top_device_ = 0;
};

void folder_walk::run(const std::string& top) {
    struct stat info;
    if (::stat(top.c_str(), &info) != 0) fail_scan(L"cannot read the status of", top, errno);
    const int fd = ::open(top.c_str(), open_folder_flags);
    if (fd < 0) fail_scan(L"cannot list folder", top, errno);
    top_device_ = info.st_dev;
    walk_level level;
    level.fd = fd;
    level.id = {info.st_dev, info.st_ino};
    level.path_length = path_.size();
    walked_.insert(level.id);
    ++open_count_;
    push_level(std::move(level));
    while (!levels_.empty()) step();
}

void folder_walk::step() {
    walk_level& level = levels_.back();
    if (level.next == level.entries.size()) {
        leave_level();
        return;
    }
    const listed_entry& entry = level.entries[level.next++];
    path_.resize(level.path_length);
    path_ += entry.name;
    const std::size_t depth = levels_.size();
    switch (entry.kind) {
        case entry_kind::file:
            visitor_.file(entry_of(depth, entry_kind::file, entry.is_link, entry.size));
            break;
        case entry_kind::other:
            visitor_.other(entry_of(depth, entry_kind::other, entry.is_link, 0));
            break;
        case entry_kind::folder:
            --level.folders_left;
            meet_folder(entry);
            break;
    }
}

void folder_walk::meet_folder(const listed_entry& entry) {
    if (walked_.count(entry.id) != 0) return;
    if (options_.one_file_system && entry.id.device != top_device_) return;
    if (test_hook != nullptr) test_hook(path_);
    const std::size_t parent = levels_.size() - 1;
    const int fd = ::openat(level_fd(parent), entry.name.c_str(), open_folder_flags);
    if (fd < 0) {
        // Gone (or replaced by a file) since its status query: passed by like an entry that is
        // gone before it.
        if (errno == ENOENT || errno == ENOTDIR) return;
        fail_scan(L"cannot list folder", path_, errno);
    }
    ++open_count_;
    const std::size_t depth = levels_.size();
    if (!visitor_.enter(entry_of(depth, entry_kind::folder, entry.is_link, 0))) {
        ::close(fd);
        --open_count_;
        return;
    }
    walked_.insert(entry.id);
    walk_level child;
    child.fd = fd;
    child.id = entry.id;
    child.name_start = levels_[parent].path_length;
    child.is_link = entry.is_link;
    path_ += '/';
    child.path_length = path_.size();
    push_level(std::move(child));
    keep_open_bounded();
}

// The level's fd is in levels_ (and so closed by the destructor) before its listing is read.
void folder_walk::push_level(walk_level level) {
    levels_.push_back(std::move(level));
    walk_level& pushed = levels_.back();
    pushed.entries = read_folder(pushed.fd);
    pushed.folders_left =
        std::count_if(pushed.entries.begin(), pushed.entries.end(),
                      [](const listed_entry& e) { return e.kind == entry_kind::folder; });
}

void folder_walk::leave_level() {
    walk_level& level = levels_.back();
    const bool has_parent = levels_.size() > 1;
    if (has_parent) {
        walk_level& parent = levels_[levels_.size() - 2];
        const bool parent_needed = parent.fd < 0 && parent.folders_left > 0;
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
        --open_count_;
    }
    const std::size_t depth = levels_.size() - 1;
    path_.resize(level.path_length > 0 ? level.path_length - 1 : 0);
    const bool is_link = level.is_link;
    levels_.pop_back();
    if (has_parent) visitor_.leave(entry_of(depth, entry_kind::folder, is_link, 0));
}

std::vector<listed_entry> folder_walk::read_folder(int fd) {
    std::vector<listed_entry> entries;
    const std::size_t base = path_.size();
    alignas(dirent64) char buffer[listing_buffer_bytes];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            path_.resize(base);
            fail_scan(L"cannot list folder", path_.substr(0, base > 0 ? base - 1 : 0), errno);
        }
        if (got == 0) break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* raw = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += raw->d_reclen;
            const char* n = raw->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            path_.resize(base);
            path_ += n;
            if (!options_.excludes.empty() &&
                is_excluded(options_.excludes, n, path_.substr(relative_start_))) {
                continue;
            }
            listed_entry entry;
            if (judge(fd, *raw, entry)) entries.push_back(std::move(entry));
        }
    }
    path_.resize(base);
    order_entries(entries);
    return entries;
}

// One status query, following links, gives the kind, a file's size and a folder's identity.
// Only where the listing does not tell the type is a link asked for as itself first.
bool folder_walk::judge(int fd, const dirent64& raw, listed_entry& entry) {
    struct stat info;
    entry.is_link = raw.d_type == DT_LNK;
    if (raw.d_type == DT_UNKNOWN) {
        if (::fstatat(fd, raw.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (is_gone(errno)) return false;
            fail_scan(L"cannot read the status of", path_, errno);
        }
        entry.is_link = S_ISLNK(info.st_mode);
    }
    if ((raw.d_type == DT_UNKNOWN && !entry.is_link) || ::fstatat(fd, raw.d_name, &info, 0) == 0) {
        entry.name = raw.d_name;
        entry.modified = info.st_mtim;
        if (S_ISREG(info.st_mode)) {
            entry.kind = entry_kind::file;
            entry.size = static_cast<std::uint64_t>(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = entry_kind::folder;
            entry.id = {info.st_dev, info.st_ino};
        }
        return true;
    }
    if (is_gone(errno)) return false;
    fail_scan(L"cannot read the status of", path_, errno);
}

void folder_walk::order_entries(std::vector<listed_entry>& entries) const {
    if (options_.order == entry_order::name) {
        std::sort(entries.begin(), entries.end(),
                  [](const listed_entry& a, const listed_entry& b) { return a.name < b.name; });
    } else if (options_.order == entry_order::time) {
        std::sort(entries.begin(), entries.end(), [](const listed_entry& a, const listed_entry& b) {
            if (a.modified.tv_sec != b.modified.tv_sec)
                return a.modified.tv_sec < b.modified.tv_sec;
            if (a.modified.tv_nsec != b.modified.tv_nsec)
                return a.modified.tv_nsec < b.modified.tv_nsec;
            return a.name < b.name;
        });
    }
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
    for (std::size_t k = 0; open_count_ > max_open_folders && k + 1 < levels_.size(); ++k) {
        if (levels_[k].fd >= 0) {
            ::close(levels_[k].fd);
            levels_[k].fd = -1;
            --open_count_;
        }
    }
}

}  // namespace

void walk_folder(const std::string& top, const walk_options& options, walk_visitor& visitor) {
    if (progress_line_on()) {
        walk_progress_visitor shown(visitor);
        folder_walk(top, options, shown).run(top);
        return;
    }
    folder_walk(top, options, visitor).run(top);
}

bool is_excluded(const std::vector<std::string>& excludes, const std::string& name,
                 const std::string& relative) {
    for (const std::string& pattern : excludes) {
        if (pattern.find('/') == std::string::npos) {
            if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) return true;
        } else {
            const char* anchored = pattern.c_str() + (pattern[0] == '/' ? 1 : 0);
            if (::fnmatch(anchored, relative.c_str(), FNM_PATHNAME) == 0) return true;
        }
    }
    return false;
}

void set_walk_test_hook(walk_test_hook hook) {
    test_hook = hook;
}
