// The tree one medium's path list puts on a disc, and the sector arithmetic both image models
// share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iso/root_file.hpp"
#include "scan/unit_contents.hpp"

struct disc_entry {
    std::size_t parent = 0;  // entries[0] is the root, its own parent
    std::string name;        // the name's bytes on the disc
    bool is_folder = false;
    std::uint64_t size = 0;  // a file's bytes
    // false for a file whose data an earlier entry of the image holds already (a hard link, or a
    // link to the same file): both tools store such data once, with a record for each name.
    bool stores_data = true;
    // The contents node it comes from; none for the root and the tool's own files.
    std::size_t node = static_cast<std::size_t>(-1);
};

struct disc_tree {
    std::vector<disc_entry> entries;
    std::size_t deepest_line = 0;  // most names in one path-list line's target
    bool backslash_line = false;   // a line's target has a name ending in "\"
};

// Exactly what the path list of a medium holding units (in placement order) puts on the disc:
// a file or whole folder unit with everything below it, a folder unit written file by file with
// its files and the folders above them, and the shared folders above every unit.
disc_tree medium_tree(const disc_contents& contents, const std::vector<std::uint64_t>& units);
// The same with the tool's own files at the root (the set's catalogue, the disc's index), as the
// medium's path list puts them there too: the disc tree an image of the medium holds.
disc_tree medium_tree(const disc_contents& contents, const std::vector<std::uint64_t>& units,
                      const std::vector<root_file>& root_files);

// A run of a name's characters (or of entry numbers) in one of tree_names' arrays.
template <typename value>
struct array_view {
    const value* first = nullptr;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const value& operator[](std::size_t k) const { return first[k]; }
    const value* begin() const { return first; }
    const value* end() const { return first + count; }
};
using name_chars = array_view<std::uint32_t>;

// What both image models read of a disc tree, each in one array: every entry's children in the
// byte order of their names, and every name's characters (see name_characters).
struct tree_names {
    std::vector<std::uint32_t> child_start;  // per entry and one more
    std::vector<std::uint32_t> child_list;
    std::vector<std::uint32_t> char_start;  // per entry and one more
    std::vector<std::uint32_t> chars;

    array_view<std::uint32_t> children(std::size_t e) const {
        return {child_list.data() + child_start[e], child_start[e + 1] - child_start[e]};
    }
    name_chars characters(std::size_t e) const {
        return {chars.data() + char_start[e], char_start[e + 1] - char_start[e]};
    }
};
tree_names name_tree(const disc_tree& tree, bool utf8);

// How a tool lays records into a directory's sectors: a record never straddles a sector, and
// with ends_short no record ends exactly at a sector's end either (genisoimage starts the next
// sector for it).
enum class sector_fill { to_end, ends_short };
// Sectors of a directory extent holding records of these lengths in this order.
std::uint64_t extent_sectors(const std::vector<std::uint64_t>& records, sector_fill fill);

// Whole sectors of bytes.
std::uint64_t sectors_of(std::uint64_t bytes);

// Whether names are read as UTF-8 (the locale's character set): both tools then count a name's
// characters, else its bytes.
bool names_in_utf8();
// The name's characters, appended to out: code points of valid UTF-8 when utf8, else bytes.
void append_name_characters(std::vector<std::uint32_t>& out, const std::string& name, bool utf8);
