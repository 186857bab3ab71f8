// Source scanning: folders into packing units (single files, or whole sub-folders with their
// total).
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "source_item.hpp"

// The command-line text of a folder as a path: its UTF-8 bytes as typed. On POSIX a backslash is an
// ordinary file-name character, so nothing is converted.
boost::filesystem::path folder_path(const std::wstring& text);

// All three follow symbolic links: a link counts as what it points to, a link that leads nowhere is
// skipped like a pipe or a socket, and a folder already on the path being walked (same device and
// inode) is not entered again, so a cycle of links ends. Paths are the folder value, one "/" (none
// when the value ends in "/"), then the names below it. A listing or status query that fails ends
// the run naming the path and the reason; units appended before it stay.

// Appends one unit per regular file and one per sub-folder (sized by folder_size) directly inside
// folder, in listing order.
void add_folder(std::vector<SourceItem>& units, boost::filesystem::path folder);
// Appends one unit per regular file at any depth below folder: depth first, pre-order, each
// folder's entries in listing order.
void add_recursive_folder(std::vector<SourceItem>& units, boost::filesystem::path folder);
// The total size of all regular files at any depth below folder (unsigned, wrapping at 2^64).
std::uint64_t folder_size(boost::filesystem::path folder);
