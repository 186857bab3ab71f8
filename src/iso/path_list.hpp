// Per-medium path lists in the graft-point format that xorriso and genisoimage read.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "media_layout.hpp"
#include "source_item.hpp"

// Escapes "\" and "=" with a backslash, as -graft-points pathspecs require.
std::string escape_graft_path(const std::string& bytes);
// One "target=source" line: target the unit's path below its source folder (from relative_start,
// without empty and "." names; the whole path when relative_start is 0), source its path made
// absolute against base. A name holding a line break cannot be written and ends the run.
std::string path_list_line(const SourceItem& unit, const boost::filesystem::path& base);
// "medium-NN.list", NN the medium number (from 1) zero-padded to the width of media_count.
std::string path_list_name(std::size_t medium_number, std::size_t media_count);

// Writes medium-NN.list into folder (made when missing), one line per unit in placement
// order; an empty medium gets an empty list. Failures end the run with fail_run naming the file.
void write_path_lists(const boost::filesystem::path& folder,
                      const std::vector<medium_layout>& media,
                      const std::vector<SourceItem>& units);
