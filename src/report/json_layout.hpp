// The layout as JSON: an ordering of units replayed onto media, medium by medium.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "base/media_capacity.hpp"
#include "report/media_layout.hpp"
#include "scan/source_item.hpp"
#include "text/text.hpp"

// order: unit numbers (positions in units) in placement order. Writes the JSON document, nothing
// before "[" and nothing after "]", pretty-printed with four spaces per level, as UTF-8 bytes
// straight to out, in pieces; numbers are plain digits whatever the locale. A failed write
// latches in out (out.failed()) and ends the writing. A unit number outside units ends the run
// before anything is written. spaces, when not empty, gives each medium's "free" (one per medium
// of the fill).
void write_layout(utf8_file_buf& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const media_capacity& capacity,
                  const std::vector<medium_space>& spaces = {});
// The same document to a wide stream, through the stream only; the stream's locale is left alone.
void write_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const media_capacity& capacity,
                  const std::vector<medium_space>& spaces = {});
