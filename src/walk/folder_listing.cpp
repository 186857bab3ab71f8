// Reading a folder's listing (getdents64) and one status query per entry, relative to the open
// folder; failures are returned, so a walk can raise them where they belong in its order.
#include "walk/folder_listing.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/system/error_code.hpp>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::size_t listing_buffer_bytes = std::size_t{32} * 1024;

// One status query, following links, gives the kind, a file's size and a folder's identity.
// Only where the listing does not tell the type is a link asked for as itself first. Returns
// false for an entry to pass by; error is set when the query failed.
bool judge(int fd, const dirent64& raw, const walk_options& options, listed_entry& entry,
           int& error) {
    struct stat info;
    entry.is_link = raw.d_type == DT_LNK;
    if (raw.d_type == DT_UNKNOWN) {
        if (::fstatat(fd, raw.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (!is_gone(errno)) error = errno;
            return false;
        }
        entry.is_link = S_ISLNK(info.st_mode);
    }
    if ((raw.d_type == DT_UNKNOWN && !entry.is_link) || ::fstatat(fd, raw.d_name, &info, 0) == 0) {
        entry.modified = info.st_mtim;
        if (S_ISREG(info.st_mode)) {
            entry.kind = entry_kind::file;
            entry.size = static_cast<std::uint64_t>(info.st_size);
            // Data met again under another name is stored once by the image tools.
            entry.id = {info.st_dev, info.st_ino};
            entry.more_names = info.st_nlink > 1;
            if (options.check_readable) {
                entry.readable = ::faccessat(fd, raw.d_name, R_OK, 0) == 0;
            }
        } else if (S_ISDIR(info.st_mode)) {
            entry.kind = entry_kind::folder;
            entry.id = {info.st_dev, info.st_ino};
        }
        return true;
    }
    if (!is_gone(errno)) error = errno;
    return false;
}

std::string_view name_of(const folder_listing& listing, const listed_entry& entry) {
    return {listing.name(entry), entry.name_size};
}

void order_entries(const walk_options& options, folder_listing& listing) {
    const auto by_name = [&listing](const listed_entry& a, const listed_entry& b) {
        return name_of(listing, a) < name_of(listing, b);
    };
    if (options.order == entry_order::name) {
        std::sort(listing.entries.begin(), listing.entries.end(), by_name);
    } else if (options.order == entry_order::time) {
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [&by_name](const listed_entry& a, const listed_entry& b) {
                      if (a.modified.tv_sec != b.modified.tv_sec)
                          return a.modified.tv_sec < b.modified.tv_sec;
                      if (a.modified.tv_nsec != b.modified.tv_nsec)
                          return a.modified.tv_nsec < b.modified.tv_nsec;
                      return by_name(a, b);
                  });
    }
}

// Whether an excluded pattern matches the entry: only then is its path below the top formed.
bool excluded(const walk_options& options, const std::string& folder_path,
              std::size_t relative_start, const char* name, bool is_folder,
              bool folder_patterns_only) {
    if (options.excludes.empty()) return false;
    const std::string path = folder_path + name;
    return is_excluded(options.excludes, name, path.substr(relative_start), is_folder,
                       folder_patterns_only);
}

// Appends name to the listing's names; returns where it begins.
std::size_t add_name(folder_listing& listing, const char* name, std::size_t size) {
    const std::size_t start = listing.names.size();
    listing.names.insert(listing.names.end(), name, name + size + 1);
    return start;
}

// Appends the judged entry with its name to the listing.
void add_entry(folder_listing& listing, listed_entry& entry, const char* name) {
    const std::size_t size = std::strlen(name);
    entry.name_start = add_name(listing, name, size);
    entry.name_size = static_cast<std::uint16_t>(size);
    if (entry.kind == entry_kind::folder) ++listing.folders;
    listing.entries.push_back(entry);
}

void add_passed(folder_listing& listing, const char* name) {
    listing.passed.push_back(add_name(listing, name, std::strlen(name)));
}

// Judges one listed entry into the listing, or among the passed; returns the failure of its
// status query.
walk_failure take_entry(int fd, const dirent64& raw, const std::string& folder_path,
                        std::size_t relative_start, const walk_options& options,
                        folder_listing& listing) {
    const char* n = raw.d_name;
    // The listing's type tells a folder from the rest, but for a link or where it is unknown:
    // there a pattern for folders only is asked after the status query.
    const bool kind_listed = raw.d_type != DT_UNKNOWN && raw.d_type != DT_LNK;
    if (excluded(options, folder_path, relative_start, n, raw.d_type == DT_DIR, false)) {
        add_passed(listing, n);
        return {};
    }
    listed_entry entry;
    int error = 0;
    if (!judge(fd, raw, options, entry, error)) {
        if (error != 0) return {L"cannot read the status of", folder_path + n, error};
        add_passed(listing, n);
    } else if (!kind_listed && entry.kind == entry_kind::folder &&
               excluded(options, folder_path, relative_start, n, true, true)) {
        add_passed(listing, n);
    } else {
        add_entry(listing, entry, n);
    }
    return {};
}

}  // namespace

bool is_excluded(const std::vector<exclude_pattern>& excludes, const std::string& name,
                 const std::string& relative, bool is_folder, bool folder_patterns_only) {
    for (const exclude_pattern& pattern : excludes) {
        if (folder_patterns_only && !pattern.folders_only) continue;
        if (exclude_matches(pattern, name, relative, is_folder)) return true;
    }
    return false;
}

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path,
                            const std::wstring& reason) {
    fail_run(std::wstring(what) + L" '" + readable_path(path) + L"': " + reason);
}

[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path, int error) {
    fail_scan(
        what, path,
        decode_utf8(boost::system::error_code(error, boost::system::system_category()).message()));
}

[[noreturn]] void raise_walk_failure(const walk_failure& failure) {
    fail_scan(failure.what, failure.path, failure.error);
}

bool is_gone(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

walk_failure read_listing(int fd, const std::string& folder_path, std::size_t relative_start,
                          const walk_options& options, folder_listing& listing) {
    listing.clear();
    alignas(dirent64) char buffer[listing_buffer_bytes];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0) {
            const int error = errno;
            // A folder removed while it is open lists as ENOENT: it is passed by, as a folder
            // that is gone before it is opened is.
            if (error == ENOENT) {
                listing.clear();
                return {};
            }
            const std::size_t base = folder_path.size();
            return {L"cannot list folder", folder_path.substr(0, base > 0 ? base - 1 : 0), error};
        }
        if (got == 0) break;
        for (ssize_t offset = 0; offset < got;) {
            const auto* raw = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += raw->d_reclen;
            const char* n = raw->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
            walk_failure failure =
                take_entry(fd, *raw, folder_path, relative_start, options, listing);
            if (failure.what != nullptr) return failure;
        }
    }
    order_entries(options, listing);
    return {};
}
