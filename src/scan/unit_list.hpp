// Units read from a list instead of the file system: one "<bytes>\t<path>" per line.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "scan/path_store.hpp"
#include "scan/source_item.hpp"

// The longest line a list may hold: the longest path the system can open (PATH_MAX bytes with
// its terminator) and room for the byte count, the tab and a carriage return. A longer line is
// no unit, and the bound keeps a stream without line ends (/dev/zero) from filling the memory.
constexpr std::size_t max_unit_list_line_bytes = PATH_MAX + 32;

// Reads a unit list: one unit per line, a decimal byte count, a tab, a path (its bytes kept as
// they are; everything after the first tab, a final "\r" dropped). name "-" is standard
// input. A malformed line, a line longer than max_unit_list_line_bytes (line end excluded), or a
// file that cannot be read, ends the run naming the file (and the line number); a read error on
// standard input also gives the reason. The list is read in chunks: memory grows with its units.
// The paths are kept in process_paths().
std::vector<SourceItem> read_unit_list(const std::wstring& name);

// The same over text already read, the paths kept in paths; name only labels the errors.
std::vector<SourceItem> parse_unit_list(const std::string& text, const std::wstring& name,
                                        path_store& paths);

// Ends the run naming the list, its line and what is wrong with that line.
[[noreturn]] void fail_unit_list_line(const std::wstring& name, std::size_t line,
                                      const std::wstring& what);
