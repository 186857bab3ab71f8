// What the user chooses about a folder walk: file systems, excludes, entry order, threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "walk/exclude_pattern.hpp"

// The order in which a folder's entries are met.
enum class entry_order {
    listing,  // as the file system lists them
    name,     // byte order of the names
    time,     // oldest modification first, names breaking ties
};

// What the user chose about the walk; the defaults walk everything in listing order.
struct walk_options {
    bool one_file_system = false;           // never enter a folder on another device than the top's
    std::vector<exclude_pattern> excludes;  // an entry that one matches is not met
    entry_order order = entry_order::listing;
    // Threads that list folders; 0: TREVISK_SCAN_THREADS when set, else the cores the process
    // may run on. Any count gives the same entries in the same order, and the same failure.
    std::size_t threads = 0;
    // Ask the system whether each regular file may be read (its read permission, never its
    // contents): walk_entry::readable.
    bool check_readable = false;
};
