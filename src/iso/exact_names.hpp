// The names each tool gives a disc entry: ISO 9660 identifiers (level 1 or 3), made unique in
// their directory the tool's way, and Joliet names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iso/exact_tree.hpp"

// One directory's entries as the identifier rules see them.
struct named_entry {
    std::string id;  // ISO identifier without the version ";1"
    bool is_folder = false;
    std::size_t entry = 0;  // the disc entry it names
};

// xorriso: characters (see name_characters) mapped to d-characters, at most 8 + "." + 3 for
// files (a dot always) and 8 for folders at level 1, 30 + "." and 31 at level 3.
std::string xorriso_iso_id(const name_chars& characters, bool folder, bool level_3);
// genisoimage: the same limits on bytes, with its short forms of .tar.gz and .ps.gz.
std::string genisoimage_iso_id(const std::string& name, bool folder, bool level_3);

// Renames entries whose identifiers are equal as xorriso (every one of a group gets digits) or
// genisoimage (all but the first get three digits) does, then sorts them by identifier. Entries
// come in the order of their names: a group is numbered in that order.
void xorriso_make_unique(std::vector<named_entry>& entries, bool level_3);
void genisoimage_make_unique(std::vector<named_entry>& entries, bool level_3);

// Joliet characters of a name, at most 64 (xorriso keeps up to three of an extension), appended
// to out.
void append_xorriso_joliet_name(std::vector<std::uint32_t>& out, const name_chars& characters,
                                bool folder);
// genisoimage's: the first 64 characters.
name_chars genisoimage_joliet_name(const name_chars& characters);
