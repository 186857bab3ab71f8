// The JSON layout report: an ordering of units replayed onto media, medium by medium.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "media_layout.hpp"
#include "source_item.hpp"

// order: unit numbers (positions in items) in placement order. Writes the JSON document, nothing
// before "[" and nothing after "]", pretty-printed with four spaces per level; numbers are plain
// digits whatever the stream's locale, and the stream's locale is left alone. The document goes
// to the stream in one write, through the stream only. spaces, when not empty, gives each
// medium's "free" (one per medium of the replay).
void write_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& items, std::uint64_t first_medium_free,
                  std::uint64_t media_free, const std::vector<medium_space>& spaces = {});
