// The two folder scans and the folder total, over Boost.Filesystem listings.
#include "source_scan.hpp"

#include <sys/stat.h>

#include <boost/filesystem/directory.hpp>
#include <boost/system/error_code.hpp>
#include <cerrno>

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

// A folder being listed: where its entries' paths start, as bytes and as wide text.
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

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path,
                            const boost::system::error_code& error) {
    fail_run(std::wstring(what) + L" '" + decode_utf8(path) + L"': " +
             decode_utf8(error.message()));
}

// Judges a listed entry with its one status query. stat follows links, so a link is judged by
// its target, and it gives a file's size and a folder's identity at once. The listing's file type
// would not spare it: Boost 1.74 as packaged caches none, so asking for it costs an lstat.
entry_facts judge(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        // Gone since the listing, a dangling link, or links that loop: nothing to count.
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) return {};
        fail_scan(L"cannot read the status of", path,
                  boost::system::error_code(error, boost::system::system_category()));
    }
    if (S_ISREG(info.st_mode)) {
        return {entry_kind::file, static_cast<std::uint64_t>(info.st_size), {}};
    }
    if (S_ISDIR(info.st_mode)) return {entry_kind::folder, 0, {info.st_dev, info.st_ino}};
    return {};  // a pipe, a socket or a device
}

folder_id top_folder_id(const std::string& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        fail_scan(L"cannot read the status of", folder,
                  boost::system::error_code(errno, boost::system::system_category()));
    }
    return {info.st_dev, info.st_ino};
}

bool on_path(const std::vector<folder_id>& path, const folder_id& id) {
    for (const folder_id& outer : path) {
        if (outer.device == id.device && outer.inode == id.inode) return true;
    }
    return false;
}

struct open_folder {
    fs::directory_iterator entries;
    folder_prefix prefix;
};

open_folder open_listing(const std::string& folder) {
    boost::system::error_code error;
    fs::directory_iterator entries(fs::path(folder), error);
    if (error) fail_scan(L"cannot list folder", folder, error);
    return {std::move(entries), prefix_of(folder)};
}

void advance(open_folder& folder) {
    boost::system::error_code error;
    folder.entries.increment(error);
    if (error) fail_scan(L"cannot list folder", folder.prefix.bytes, error);
}

// Calls on_file(wide path, size) for every regular file below folder: depth first, pre-order, in
// listing order. path_ids holds the folders already being walked; folder's own id (not among
// them) and those of its sub-folders join while they are walked and leave after.
template <typename on_file_fn>
void walk_files(const std::string& folder, const folder_id& id, std::vector<folder_id>& path_ids,
                on_file_fn&& on_file) {
    path_ids.push_back(id);
    std::vector<open_folder> open;
    open.push_back(open_listing(folder));
    while (!open.empty()) {
        open_folder& current = open.back();
        if (current.entries == fs::directory_iterator()) {
            open.pop_back();
            path_ids.pop_back();
            continue;
        }
        const std::string name = current.entries->path().filename().native();
        const std::string path = current.prefix.bytes + name;
        const entry_facts facts = judge(path);
        if (facts.kind == entry_kind::file) {
            on_file(current.prefix.text + decode_utf8(name), facts.size);
        }
        // Advance before entering: the next listing may move the vector.
        advance(current);
        if (facts.kind == entry_kind::folder && !on_path(path_ids, facts.id)) {
            path_ids.push_back(facts.id);
            open.push_back(open_listing(path));
        }
    }
}

std::uint64_t total_below(const std::string& folder, const folder_id& id,
                          std::vector<folder_id>& path_ids) {
    std::uint64_t total = 0;
    walk_files(folder, id, path_ids,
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
    while (listing.entries != fs::directory_iterator()) {
        const std::string name = listing.entries->path().filename().native();
        const std::string path = listing.prefix.bytes + name;
        const entry_facts facts = judge(path);
        std::wstring text = listing.prefix.text + decode_utf8(name);
        if (facts.kind == entry_kind::file) {
            units.push_back(SourceItem{std::move(text), facts.size, relative_start});
        } else if (facts.kind == entry_kind::folder && !on_path(path_ids, facts.id)) {
            const std::uint64_t size = total_below(path, facts.id, path_ids);
            units.push_back(SourceItem{std::move(text), size, relative_start});
        }
        advance(listing);
    }
}

void add_recursive_folder(std::vector<SourceItem>& units, fs::path folder) {
    const std::string& top = folder.native();
    std::vector<folder_id> path_ids;
    const std::size_t relative_start = prefix_of(top).text.size();
    walk_files(top, top_folder_id(top), path_ids, [&](std::wstring&& text, std::uint64_t size) {
        units.push_back(SourceItem{std::move(text), size, relative_start});
    });
}

std::uint64_t folder_size(fs::path folder) {
    std::vector<folder_id> path_ids;
    return total_below(folder.native(), top_folder_id(folder.native()), path_ids);
}
