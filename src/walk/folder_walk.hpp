// The folder walk every scan is built on: depth first, one status query per entry, each folder
// walked once, a bounded number of folders open whatever the depth, folders listed by a pool of
// threads ahead of the walk.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The order in which a folder's entries are met.
enum class entry_order {
    listing,  // as the file system lists them
    name,     // byte order of the names
    time,     // oldest modification first, names breaking ties
};

// What the user chose about the walk; the defaults walk everything in listing order.
struct walk_options {
    bool one_file_system = false;       // never enter a folder on another device than the top's
    std::vector<std::string> excludes;  // shell patterns: an entry that matches is not met
    entry_order order = entry_order::listing;
    // Threads that list folders; 0: TREVISK_SCAN_THREADS when set, else the cores the process
    // may run on. Any count gives the same entries in the same order, and the same failure.
    std::size_t threads = 0;
};

enum class entry_kind : std::uint8_t { file, folder, other };

// One entry as the walk meets it. path is the top folder as given, one "/" (none when it ends
// in "/"), then relative: the names below the top joined by "/".
struct walk_entry {
    const std::string& path;
    std::size_t relative_start;  // where relative begins in path
    std::size_t depth;           // 1 for an entry directly inside the top folder
    entry_kind kind;
    bool is_link;        // the entry itself is a symbolic link (judged by its target)
    std::uint64_t size;  // a regular file's size; 0 for the rest
};

// What a walk reports to its caller, on the caller's thread, in walk order.
class walk_visitor {
  public:
    virtual ~walk_visitor() = default;
    // A regular file (or a link to one).
    virtual void file(const walk_entry& entry) = 0;
    // A folder not yet walked in this walk: return true to walk it now (its entries come next,
    // then leave), false to pass it by.
    virtual bool enter(const walk_entry& entry) = 0;
    virtual void leave(const walk_entry& entry) = 0;
    // A pipe, a socket or a device.
    virtual void other(const walk_entry&) {}
};

// Walks the folder top. A link counts as its target; a link that leads nowhere, an entry that
// is gone before its status query and a folder that is gone before it is opened are passed by
// silently, as are folders already walked in this walk (same device and inode: a second route,
// or a cycle), folders on other devices with one_file_system, and excluded entries. A listing or
// a status query that fails ends the run naming the path and the reason. With more than one
// thread, folders are opened and listed ahead of the walk by a pool; the visitor is still called
// on the caller's thread in the same order, and a failure is raised where the walk meets it, so
// the outcome is the one-thread walk's.
void walk_folder(const std::string& top, const walk_options& options, walk_visitor& visitor);

// Whether an entry is excluded: a pattern without "/" is matched against the name, one with "/"
// against the path below the top folder (a leading "/" anchors it there, as it always is).
bool is_excluded(const std::vector<std::string>& excludes, const std::string& name,
                 const std::string& relative);

// For tests: called with a folder's path between its status query and its opening. While a hook
// is set no folder is opened before the walk reaches it.
using walk_test_hook = void (*)(const std::string& path);
void set_walk_test_hook(walk_test_hook hook);
