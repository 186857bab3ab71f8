// The size vocabulary: which texts name a medium's capacity, their byte counts, and their listing.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct MediaSizeOption {
    std::wstring label;         // what the listing prints; a named size's name, matched whole
    std::wstring unit_letters;  // a number row's letters, one of which ends the text ("": none)
    std::uint64_t bytes;        // a named size's capacity, or the bytes per unit of a number row
    bool named;
};

// Sizes must stay below 2^56 bytes: the packed words keep a size in their low 56 bits.
constexpr std::uint64_t MEDIA_SIZE_LIMIT = std::uint64_t{1} << 56;

// The 21 accepted forms: four number rows (ASCII digits, then no letter or one unit letter), then
// the named media (lower case, exactly).
const std::vector<MediaSizeOption>& media_size_options();

// The size in bytes, or 0 when the text names no size (or reads as zero bytes). A number too large
// to be a capacity (past 64 bits, or 2^56 bytes and more) ends the run with an "Error: " line
// (quoting the text, cut to its first 40 characters and "..." when longer).
std::uint64_t parse_media_size(std::wstring text);

// One line per accepted form, numbers through the process-wide locale.
void print_media_sizes(std::wostream& out);
