// The folder each unit lies in: what --together keeps on one medium and counts when it does not.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "scan/source_item.hpp"

// A unit's folder: its path up to its last "/" (a "/" that ends the path aside), "" when there is
// none. For a file that is the folder holding it (an album's tracks share theirs), for a folder
// unit the folder holding that.
std::string_view unit_folder(const SourceItem& unit);

// Each unit's folder as a number, from 0 in the order the folders are first met.
std::vector<std::size_t> unit_folder_numbers(const std::vector<SourceItem>& units);
