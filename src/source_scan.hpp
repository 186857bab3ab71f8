// Source scanning: folders into packing units (single files, or whole sub-folders with their
// total).
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "folder_walk.hpp"
#include "source_item.hpp"

// A folder's total stops here rather than wrap around: such a unit is larger than any medium.
constexpr std::uint64_t saturated_size = std::numeric_limits<std::uint64_t>::max();
// a + b, or saturated_size when the sum does not fit.
inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > saturated_size - b ? saturated_size : a + b;
}

// The command-line text of a folder as a path: its UTF-8 bytes as typed. On POSIX a backslash is an
// ordinary file-name character, so nothing is converted.
boost::filesystem::path folder_path(const std::wstring& text);

// All three walk as walk_folder does (links count as their targets, each folder is walked once
// per call, a failure ends the run naming the path and the reason; units appended before it
// stay). Paths are the folder value, one "/" (none when the value ends in "/"), then the names
// below it.

// Appends a unit for each entry depth levels below folder (1: directly inside): a regular file,
// or a sub-folder sized by its whole tree; a regular file above that depth is a unit of its own.
void add_folder(std::vector<SourceItem>& units, boost::filesystem::path folder,
                const walk_options& options, std::size_t depth);
void add_folder(std::vector<SourceItem>& units, boost::filesystem::path folder);
// Appends one unit per regular file at any depth below folder: depth first, pre-order, each
// folder's entries in the options' order.
void add_recursive_folder(std::vector<SourceItem>& units, boost::filesystem::path folder,
                          const walk_options& options);
void add_recursive_folder(std::vector<SourceItem>& units, boost::filesystem::path folder);
// The total size of all regular files at any depth below folder, saturating at saturated_size.
std::uint64_t folder_size(boost::filesystem::path folder, const walk_options& options);
std::uint64_t folder_size(boost::filesystem::path folder);
