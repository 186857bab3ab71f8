// One folder's listing read and its entries judged: the per-entry work both walk engines share.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "walk/walk_options.hpp"
#include "walk/walk_visitor.hpp"

constexpr int open_folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY;

struct folder_id {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const folder_id& other) const {
        return device == other.device && inode == other.inode;
    }
};

// A listed entry, judged by its status query. Its name is in the listing's names.
struct listed_entry {
    std::size_t name_start = 0;   // where the name begins in folder_listing::names
    std::uint16_t name_size = 0;  // its bytes (at most NAME_MAX), without the '\0' after it
    entry_kind kind = entry_kind::other;
    bool is_link = false;
    bool readable = true;     // a regular file's read permission, when the walk asks for it
    bool more_names = false;  // a regular file with other hard links to it
    std::uint64_t size = 0;
    // A folder's identity, or a regular file's (where its data lives). One field for both keeps
    // an entry at 56 bytes: the pool holds 65,536 of them.
    folder_id id;
    timespec modified{};
};

// A listing whose storage holds more entries than this is given back when its folder is done
// rather than kept for the next: a huge folder's storage does not outlive it.
constexpr std::size_t max_reused_listing_entries = 4096;

// A folder's judged entries, in the walk's order, and their names, each ended by '\0', in one
// buffer: no string per entry, and a listing's storage is reused for the next folder. A vector,
// not a string: moving it keeps the names where they are, so a name may be referred to while the
// listing moves.
struct folder_listing {
    std::vector<listed_entry> entries;
    std::vector<char> names;
    std::size_t folders = 0;  // entries that are folders
    // Where the names of the entries left out begin in names: excluded, or gone before their
    // status query (a link that leads nowhere among them). Rare; a walk reports them.
    std::vector<std::size_t> passed;

    const char* name(const listed_entry& entry) const { return names.data() + entry.name_start; }
    void clear() {
        entries.clear();
        names.clear();
        folders = 0;
        passed.clear();
    }
    // Empties it for the next folder, keeping its storage unless that is of a huge folder.
    void recycle() {
        if (entries.capacity() > max_reused_listing_entries) {
            *this = folder_listing{};
        } else {
            clear();
        }
    }
};

// A failure kept until the walk reaches the place where it happened: what failed, on which path,
// with which error number. what is nullptr when nothing failed.
struct walk_failure {
    const wchar_t* what = nullptr;
    std::string path;
    int error = 0;
};

// Ends the run with the failure's one line.
[[noreturn]] void raise_walk_failure(const walk_failure& failure);
[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path,
                            const std::wstring& reason);
[[noreturn]] void fail_scan(const wchar_t* what, const std::string& path, int error);

// Gone since the listing, a dangling link, or links that loop: nothing to count.
bool is_gone(int error);

// Whether a pattern excludes an entry (read_exclude_pattern says how each matches): name is its
// own name, relative its path below the top folder. Only patterns of folders_only are asked when
// folder_patterns_only, the others having been asked before the entry's kind was known.
bool is_excluded(const std::vector<exclude_pattern>& excludes, const std::string& name,
                 const std::string& relative, bool is_folder, bool folder_patterns_only = false);

// Reads the whole listing of the open folder fd into listing (emptied first), judges each entry
// (the excluded left out) and orders them. folder_path is the folder's path ending in the "/" its
// entries' names follow (or the top as given when it already ends in "/"); relative_start is where
// the part below the top begins in it. Stops at the first failure, in listing order, and returns
// it.
walk_failure read_listing(int fd, const std::string& folder_path, std::size_t relative_start,
                          const walk_options& options, folder_listing& listing);
