// Sizes of the ISO 9660, Rock Ridge and Joliet structures that every model of an image counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iso_format {

constexpr std::uint64_t sector_bytes = 2048;

constexpr std::uint64_t even(std::uint64_t n) {
    return n + (n & 1);
}

// A file above this size needs several extents (ISO 9660 level 3); xorriso cuts it into parts
// of at most part_limit bytes, each with its own directory record in both trees.
constexpr std::uint64_t single_extent_limit = 0xFFFFFFFFull;
constexpr std::uint64_t part_limit = 0xFFFFF800ull;

// Directory record: 33 fixed bytes, the identifier (";1" after a file's), a pad to even length.
constexpr std::uint64_t record_fixed = 33, version_suffix = 2;
// A record holds at most 255 bytes and has even length.
constexpr std::uint64_t max_record = 254;
// Rock Ridge entries: RR 5, NM 5 + name bytes, PX 36 (RRIP 1.10 form), TF 26 (modify, access,
// attributes), CE 28 (where the continuation area is), SP 7 (in the root's ".").
constexpr std::uint64_t rr_entry = 5, nm_header = 5, px_entry = 36, tf_entry = 26;
constexpr std::uint64_t ce_entry = 28, sp_entry = 7;
// ISO 9660 identifiers, in characters and without the version ";1": at level 1 a file's is 8.3
// (8 before the dot, 3 after it), a folder's 8; at level 3 a file's is at most 30 and a dot, a
// folder's 31.
constexpr std::size_t level_1_base = 8, level_1_extension = 3;
constexpr std::size_t level_1_file = level_1_base + 1 + level_1_extension;
constexpr std::size_t level_1_folder = level_1_base;
constexpr std::size_t level_3_name = 30, level_3_folder = 31;
// Joliet keeps at most 64 UCS-2 characters of a name (both tools, without -joliet-long).
constexpr std::size_t joliet_chars = 64;
// xorriso's sizing counts every continuation piece of a name two bytes longer than it writes it
// (measured: with the written length its figure came out a sector higher on some trees).
constexpr std::uint64_t xorriso_piece_surplus = 2;
// "." or ".." in the Joliet tree.
constexpr std::uint64_t joliet_dot = 34;
// A path table entry: 8 bytes, the identifier, a pad to even length; the root's takes 10.
constexpr std::uint64_t path_entry_fixed = 8, root_path_entry = 10;

}  // namespace iso_format
