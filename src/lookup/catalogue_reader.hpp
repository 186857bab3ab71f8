// A catalogue read back: the set's facts from its header line and each file's disc and place
// from the lines after it. Fields it does not know are passed over, so a later version's additions
// do not disturb it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// What the header says of the set.
struct catalogue_set {
    int format = 0;  // the header's "trevisk_catalogue"
    std::string name;
    std::uint64_t media = 0;
};

// One file line: its disc (from 1) and its place on the disc, as bytes.
struct catalogue_entry {
    std::uint64_t disc;
    const std::string& path;
};

// What went wrong reading a catalogue: the line (from 1) and what, or line 0 when nothing did.
struct catalogue_problem {
    std::size_t line = 0;
    std::wstring what;
};

// Reads text, a whole catalogue: the header into set, then visit(entry) for each file line in
// order (the entry's bytes live until visit returns). A header that is missing or of a later
// format than catalogue_format, or a line that is no JSON object with a "disc" number and a
// "path" string, stops the reading there. Empty lines are passed over.
catalogue_problem read_catalogue(std::string_view text, catalogue_set& set,
                                 const std::function<void(const catalogue_entry&)>& visit);
