// The set's catalogue: one JSON line of the set's facts, then one JSON line per file that goes on a
// disc, with its place there, its source, its size, its time and its disc's number (JSON Lines;
// the fields are described in doc/catalogue.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "report/disc_set.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_files.hpp"

// The header's "trevisk_catalogue": the format's number. A later version raises it only for a
// change that an earlier reader would misread; new fields are added without raising it.
constexpr int catalogue_format = 1;

// The set's facts the header carries.
struct catalogue_header {
    disc_set set;
    std::string version;                 // the tool's
    std::vector<std::string> arguments;  // as given, the program's name left out
    std::string working_folder;          // where relative sources start
    media_capacity capacity;             // what the media hold, as the size texts give it
    std::size_t media = 0;
    bool iso = false;
};

// A disc's number, from 1 (0: none). 32 bits: no plan has more media than units plus one, and a
// unit takes 24 bytes of memory.
using disc_number = std::uint32_t;

// Takes a piece of the catalogue; false stops the writing.
using catalogue_sink = std::function<bool(const std::string&)>;

// Puts the catalogue in pieces: the header line, then, unit by unit in collection order, a line
// for each of its files (as for_each_unit_file goes over them) on disc medium_of[unit] (from 1).
// Returns the bytes put (up to the piece that put refused).
std::uint64_t put_catalogue(const catalogue_sink& put, const catalogue_header& header,
                            const std::vector<SourceItem>& units, const unit_files& files,
                            const std::vector<disc_number>& medium_of);
// The bytes put_catalogue puts, counted without keeping them.
std::uint64_t catalogue_bytes(const catalogue_header& header, const std::vector<SourceItem>& units,
                              const unit_files& files, const std::vector<disc_number>& medium_of);
