// A unit's path below the source folder it was found in, as file-name bytes.
#pragma once

#include <string>

#include "scan/source_item.hpp"

// The names after the path's relative_start() joined by single "/", without empty or "." names.
std::string path_below_source(const SourceItem& unit);
