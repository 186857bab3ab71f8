// A disc's own index: a short text for people at the disc's root, naming the set, the disc
// ("disc 3 of 17"), its label, the date, the catalogue beside it and every file on the disc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/disc_set.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_files.hpp"

// The lines before the files.
std::string disc_index_heading(const disc_set& set, const std::string& version, std::size_t number,
                               std::size_t count);

// Per unit, the bytes of its lines in its disc's index: one line per file, its place shown as the
// text plan shows names.
std::vector<std::uint64_t> index_line_bytes(const std::vector<SourceItem>& units,
                                            const unit_files& files);

// The whole index of disc number (of count), which holds the units on_disc: the heading, then
// the lines of their files in collection order. starts: inside_starts(files).
std::string disc_index_text(const disc_set& set, const std::string& version, std::size_t number,
                            std::size_t count, const std::vector<SourceItem>& units,
                            const unit_files& files, const std::vector<std::size_t>& starts,
                            std::vector<std::uint64_t> on_disc);
