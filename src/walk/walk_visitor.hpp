// What a folder walk reports: the entries it meets, to a visitor, in depth-first order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class entry_kind : std::uint8_t { file, folder, other };

// Where a regular file's data lives: its device and inode.
struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const file_identity& other) const {
        return device == other.device && inode == other.inode;
    }
};
struct file_identity_hash {
    std::size_t operator()(const file_identity& id) const {
        return static_cast<std::size_t>(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
    }
};

// One entry as the walk meets it. path is the top folder as given, one "/" (none when it ends
// in "/"), then relative: the names below the top joined by "/".
struct walk_entry {
    const std::string& path;
    std::size_t relative_start;  // where relative begins in path
    std::size_t depth;           // 1 for an entry directly inside the top folder
    entry_kind kind;
    bool is_link;                 // the entry itself is a symbolic link (judged by its target)
    std::uint64_t size;           // a regular file's size; 0 for the rest
    std::int64_t modified = 0;    // a file's or folder's modification time, seconds since 1970
    file_identity identity = {};  // a regular file's
    bool more_names = false;      // a regular file with other hard links to it
    // A regular file the user may read; asked only with walk_options::check_readable.
    bool readable = true;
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
    // An entry the walk passes by: excluded, gone before the walk reached it (a link that leads
    // nowhere among them), or a folder walked already in this walk or, with one_file_system, on
    // another device. Its kind is folder for a folder, else other (it was not judged).
    virtual void passed_by(const walk_entry&) {}
};
