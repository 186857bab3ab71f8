// The two folder scans and the folder total, over POSIX directory listings.
// Why not Boost's directory_iterator: as packaged (1.74) it caches no file type from the listing
// and offers no handle for status queries relative to the folder, which made a scan of 100,000
// files take about 1.5 times as long as this one.
#include "source_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <boost/system/error_code.hpp>
#include <cerrno>
#include <memory>

#include "run_exit.hpp"
#include "text.hpp"

namespace fs = boost::filesystem;

namespace {

struct folder_id {
    dev_t device = 0;
    ino_t inode = 0;
};

enum class entry_kind { file, folder, other };

struct entry_facts {
    entry_kind kind = entry_kind::other;
    std::uint64_t size = 0;
    folder_id id;
};

// Where the paths of a folder's entries start, as bytes and as wide text.
struct folder_prefix {
    std::string bytes;
    std::wstring text;
};

folder_prefix prefix_of(const std::string& folder) {
    folder_prefix prefix{folder, {}};
    if (!prefix.bytes.empty() && prefix.bytes.back() != '/') prefix.bytes += '/';
    prefix.text = decode_utf8(prefix.bytes);
    return prefix;
}

boost::system::error_code system_error(int error) {
    return boost::system::error_code(error, boost::system::system_category());
}

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path,
                            const boost::system::error_code& error) {
    fail_run(std::wstring(what) + L" '" + decode_utf8(path) + L"': " +
             decode_utf8(error.message()));
}

folder_id top_folder_id(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        fail_scan(L"cannot read the status of", folder, system_error(errno));
    }
    return {info.st_dev, info.st_ino};
}

bool on_path(const std::vector<folder_id>& path, const folder_id& id) {
    for (const folder_id& outer : path) {
        if (outer.device == id.device && outer.inode == id.inode) return true;
    }
    return false;
}

struct dir_closer {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A folder being listed, with where its entries' paths start.
struct open_folder {
    std::unique_ptr<DIR, dir_closer> dir;
    folder_prefix prefix;
};

open_folder open_listing(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) fail_scan(L"cannot list folder", folder, system_error(errno));
    return {std::unique_ptr<DIR, dir_closer>(dir), prefix_of(folder)};
}

// Opens a sub-folder relative to its open parent (following a link), so no path is walked again
// and a tree deeper than PATH_MAX is listed all the same.
open_folder open_sub_listing(const open_folder& parent, const std::string& name) {
    const int fd =
        openat(dirfd(parent.dir.get()), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (dir == nullptr) {
        const int error = errno;
        if (fd >= 0) close(fd);
        fail_scan(L"cannot list folder", parent.prefix.bytes + name, system_error(error));
    }
    return {std::unique_ptr<DIR, dir_closer>(dir), prefix_of(parent.prefix.bytes + name)};
}

// The next entry's name, or false at the end of the listing.
bool next_entry(open_folder& folder, std::string& name) {
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(folder.dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                fail_scan(L"cannot list folder", folder.prefix.bytes, system_error(errno));
            return false;
        }
        const char* n = entry->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        name = n;
        return true;
    }
}

// Judges a listed entry with its one status query. stat follows links, so a link is judged by
// its target, and it gives a file's size and a folder's identity at once. Asked relative to the
// open listing, so the kernel does not walk the whole path again for every entry.
entry_facts judge(const open_folder& folder, const std::string& name) {
    struct stat info;
    if (fstatat(dirfd(folder.dir.get()), name.c_str(), &info, 0) != 0) {
        const int error = errno;
        // Gone since the listing, a dangling link, or links that loop: nothing to count.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) return {};
        fail_scan(L"cannot read the status of", folder.prefix.bytes + name, system_error(error));
    }
    if (S_ISREG(info.st_mode)) {
        return {entry_kind::file, static_cast<std::uint64_t>(info.st_size), {}};
    }
    if (S_ISDIR(info.st_mode)) return {entry_kind::folder, 0, {info.st_dev, info.st_ino}};
    return {};  // a pipe, a socket or a device
}

// Calls on_file(wide path, size) for every regular file below folder: depth first, pre-order, in
// listing order. path_ids holds the folders already being walked; folder's own id (not among
// them) and those of its sub-folders join while they are walked and leave after.
template <typename on_file_fn>
void walk_files(open_folder folder, const folder_id& id, std::vector<folder_id>& path_ids,
                on_file_fn&& on_file) {
    path_ids.push_back(id);
    std::vector<open_folder> open;
    open.push_back(std::move(folder));
    std::string name;
    while (!open.empty()) {
        open_folder& current = open.back();
        if (!next_entry(current, name)) {
            open.pop_back();
            path_ids.pop_back();
            continue;
        }
        const entry_facts facts = judge(current, name);
        if (facts.kind == entry_kind::file) {
            on_file(current.prefix.text + decode_utf8(name), facts.size);
        } else if (facts.kind == entry_kind::folder && !on_path(path_ids, facts.id)) {
            path_ids.push_back(facts.id);
            open.push_back(open_sub_listing(current, name));
        }
    }
}

std::uint64_t total_below(open_folder folder, const folder_id& id,
                          std::vector<folder_id>& path_ids) {
    std::uint64_t total = 0;
    walk_files(std::move(folder), id, path_ids,
               [&](const std::wstring&, std::uint64_t size) { total += size; });
    return total;
}

}  // namespace

fs::path folder_path(const std::wstring& text) {
    return fs::path(encode_utf8(text));
}

void add_folder(std::vector<SourceItem>& units, fs::path folder) {
    const std::string& top = folder.native();
    std::vector<folder_id> path_ids{top_folder_id(top)};
    open_folder listing = open_listing(top);
    const std::size_t relative_start = listing.prefix.text.size();
    std::string name;
    while (next_entry(listing, name)) {
        const entry_facts facts = judge(listing, name);
        if (facts.kind == entry_kind::file) {
            units.push_back(
                SourceItem{listing.prefix.text + decode_utf8(name), facts.size, relative_start});
        } else if (facts.kind == entry_kind::folder && !on_path(path_ids, facts.id)) {
            const std::uint64_t size =
                total_below(open_sub_listing(listing, name), facts.id, path_ids);
            units.push_back(
                SourceItem{listing.prefix.text + decode_utf8(name), size, relative_start});
        }
    }
}

void add_recursive_folder(std::vector<SourceItem>& units, fs::path folder) {
    const std::string& top = folder.native();
    std::vector<folder_id> path_ids;
    const std::size_t relative_start = prefix_of(top).text.size();
    const folder_id id = top_folder_id(top);
    walk_files(open_listing(top), id, path_ids, [&](std::wstring&& text, std::uint64_t size) {
        units.push_back(SourceItem{std::move(text), size, relative_start});
    });
}

std::uint64_t folder_size(fs::path folder) {
    std::vector<folder_id> path_ids;
    const folder_id id = top_folder_id(folder.native());
    return total_below(open_listing(folder.native()), id, path_ids);
}
