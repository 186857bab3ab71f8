// The layout as text for people: totals, the bound on the media count, then medium by medium the
// units with their sizes.
#pragma once

#include <cstdint>
#include <locale>
#include <ostream>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "report/media_layout.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_split.hpp"
#include "text/text.hpp"

// What is known about the fewest media the units need.
struct layout_bound {
    std::uint64_t lower_bound = 0;  // used when from_search
    bool from_search = false;       // the global search's bound; else the total size gives one
    bool proven_fewest = false;     // the search proved its media count the fewest
};

// What the text layout tells beside the media and their units.
struct layout_notes {
    std::string set_name;                     // its first line, "Set: NAME", when not empty
    std::vector<split_folder> split_folders;  // split by --split_big, in walk order
    // The folders whose units lie on more than one medium, counted (--together; unit_folder
    // says which folder a unit lies in).
    bool count_spread = false;
};

// The lower bound from the total size alone: the fewest media whose capacities add up to it.
std::uint64_t volume_bound(const std::vector<SourceItem>& units, const media_capacity& capacity);

// order: unit numbers in placement order, replayed onto media as the JSON layout is. Writes the
// text as UTF-8 bytes straight to out, in pieces: the set's name, the heading, the notes, then
// each medium as "Disc 3 of 17" with its units. Numbers and sizes follow locale; every line ends
// in "\n". A failed write latches in out and ends the writing. spaces, when not empty, gives each
// medium's capacity and free space (one per medium of the replay).
void write_text_layout(utf8_file_buf& out, const std::locale& locale,
                       const std::vector<std::uint64_t>& order,
                       const std::vector<SourceItem>& units, const media_capacity& capacity,
                       const layout_bound& bound, const std::vector<medium_space>& spaces = {},
                       const layout_notes& notes = {});
// The same text to a wide stream, in the stream's locale.
void write_text_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                       const std::vector<SourceItem>& units, const media_capacity& capacity,
                       const layout_bound& bound, const std::vector<medium_space>& spaces = {},
                       const layout_notes& notes = {});
