// Units read from a list instead of the file system: one "<bytes>\t<path>" per line.
#pragma once

#include <string>
#include <vector>

#include "source_item.hpp"

// Reads a unit list: one unit per line, a decimal byte count, a tab, a path (UTF-8 bytes decoded
// with decode_utf8; everything after the first tab, a final "\r" dropped). name "-" is standard
// input. A malformed line, or a file that cannot be read, ends the run naming the file (and the
// line number).
std::vector<SourceItem> read_unit_list(const std::wstring& name);

// The same over text already read; name only labels the errors.
std::vector<SourceItem> parse_unit_list(const std::string& text, const std::wstring& name);
