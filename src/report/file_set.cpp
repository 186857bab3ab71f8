// Writing a set of files beside their names and renaming them into place together.
#include "report/file_set.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "report/temporary_files.hpp"

namespace {

constexpr mode_t new_file_mode = 0666;  // as fopen makes a file, less the umask
// Random temporary names tried before giving up: each clash is one in 56 billion.
constexpr int temporary_name_tries = 100;
// From this size a file a member replaces is held open across the rename and let go on a helper
// thread: the last reference frees its blocks, and on a disk that discards freed blocks at once
// that took the rename over a 180 MB catalogue 50 to 90 ms.
constexpr off_t large_file_size = off_t{16} << 20;

// An NFS client renames a file still held open out of the way first, so that its name would be
// missing for a moment: there the replaced file is not held.
bool holding_keeps_rename_whole(int folder_fd) {
    struct statfs info;
    return ::fstatfs(folder_fd, &info) == 0 && info.f_type != NFS_SUPER_MAGIC;
}

}  // namespace

file_set::~file_set() {
    for (member& m : members_) {
        if (m.file != nullptr) std::fclose(m.file);
        if (m.in_place) continue;
        ::unlinkat(m.folder->fd(), m.temporary.c_str(), 0);
        forget_temporary(m.slot);
    }
}

std::FILE* file_set::add(const output_folder& folder, const std::string& name, set_order order) {
    struct stat old;
    const bool replaces_file =
        ::fstatat(folder.fd(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode);
    const bool replaces_large =
        replaces_file && old.st_size >= large_file_size && holding_keeps_rename_whole(folder.fd());
    member m{&folder, name, "", 0, nullptr, order, false, replaces_large};
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < temporary_name_tries; ++attempt) {
        // Kept for the signal handler before it exists: a signal that comes while the file is
        // made, and is handled as the call returns, still finds its name.
        m.temporary = temporary_name(name);
        m.slot = keep_temporary(folder.fd(), m.temporary);
        fd = create_tool_file(folder, m.temporary, new_file_mode);
        if (fd < 0) {
            const int error = errno;
            forget_temporary(m.slot);
            errno = error;
            if (error != EEXIST) return nullptr;
        }
    }
    if (fd < 0) return nullptr;
    if ((replaces_file && ::fchmod(fd, old.st_mode & 07777) != 0) ||
        (m.file = ::fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder.fd(), m.temporary.c_str(), 0);
        forget_temporary(m.slot);
        errno = error;
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    members_.push_back(std::move(m));
    return members_.back().file;
}

file_set::member* file_set::member_of(std::FILE* file) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The member asked for is most often the one added last.
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
        if (it->file == file) return &*it;
    }
    return nullptr;
}

int file_set::read_back(std::FILE* file) {
    member* m = member_of(file);
    if (m == nullptr || std::fflush(file) != 0) return -1;
    return ::openat(m->folder->fd(), m->temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool file_set::finish(std::FILE* file, bool written) {
    member* it = member_of(file);
    if (it == nullptr) return false;
    int error = written ? 0 : errno;
    bool ok = written && std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    if (!ok && error == 0) error = errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        it->file = nullptr;
    }
    errno = error;
    return ok;
}

void file_set::remove_stale(const output_folder& folder, const std::string& name) {
    stale_.emplace_back(&folder, name);
}

bool file_set::rename_members(set_order order, set_failure& failure) {
    for (member& m : members_) {
        if (m.order != order) continue;
        const int fd = m.folder->fd();
        // O_PATH opens nothing for reading: a device or a pipe put there meanwhile is not woken.
        const int replaced =
            m.replaces_large ? ::openat(fd, m.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (replaced >= 0) replaced_.push_back(replaced);
        if (::renameat(fd, m.temporary.c_str(), fd, m.name.c_str()) != 0) {
            failure = {true, false, m.name, errno};
            return false;
        }
        m.in_place = true;
        forget_temporary(m.slot);
    }
    return true;
}

set_failure file_set::commit() {
    set_failure failure = rename_all();
    let_replaced_go();
    return failure;
}

void file_set::let_replaced_go() {
    if (replaced_.empty()) return;
    std::vector<int> replaced;
    replaced.swap(replaced_);
    const auto close_all = [](const std::vector<int>& files) {
        for (const int fd : files) ::close(fd);
    };
    try {
        // Not joined: whatever the run still does, and its end, go on meanwhile; a run that ends
        // first closes the files itself as it exits.
        std::thread([replaced, close_all] { close_all(replaced); }).detach();
    } catch (const std::system_error&) {
        close_all(replaced);
    }
}

set_failure file_set::rename_all() {
    const signals_held held;
    set_failure failure;
    if (!rename_members(set_order::early, failure)) return failure;
    for (const auto& [folder, name] : stale_) {
        if (::unlinkat(folder->fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return {true, true, name, errno};
        }
    }
    if (rename_members(set_order::later, failure)) rename_members(set_order::last, failure);
    return failure;
}
