// Upper bounds of the directory records xorriso and genisoimage write for one entry, and of
// the bytes such records take in a directory's sectors.
#pragma once

#include <cstdint>
#include <string_view>

#include "iso/iso_format.hpp"

namespace iso_bounds {

// Rock Ridge entries in every ISO record: RR 5 (genisoimage writes it, xorriso not), PX 36
// (RRIP 1.10 form, both tools), TF 26 (modify, access, attributes). NM adds 5 + name bytes.
constexpr std::uint64_t rock_ridge_fixed =
    iso_format::rr_entry + iso_format::px_entry + iso_format::tf_entry;
// Identifier lengths with the version ";1" after a file's.
constexpr std::uint64_t level_1_file_id = iso_format::level_1_file + iso_format::version_suffix;
constexpr std::uint64_t level_1_dir_id = iso_format::level_1_folder;
constexpr std::uint64_t level_3_file_id = iso_format::level_3_name + 1 + iso_format::version_suffix;
constexpr std::uint64_t level_3_dir_id = iso_format::level_3_folder;

constexpr std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}
// A file's data in whole sectors, saturating.
std::uint64_t whole_sectors(std::uint64_t bytes);

// The bound of a file's ISO identifier (its version included) and of a folder's.
std::uint64_t level_1_file_id_of(std::string_view name);
std::uint64_t file_id_of(std::string_view name, bool level_3);
std::uint64_t dir_id_of(std::string_view name, bool level_3);

// A record of an identifier of id_length bytes: 33 fixed bytes, the identifier, a pad to even.
constexpr std::uint64_t id_record(std::uint64_t id_length) {
    return iso_format::record_fixed + id_length + ((id_length & 1) == 0 ? 1 : 0);
}
// "." or ".." in the ISO tree.
constexpr std::uint64_t dot_record = iso_format::even(id_record(1) + rock_ridge_fixed);
// The root's "." adds SP 7 and CE 28.
constexpr std::uint64_t root_dot_record =
    iso_format::even(dot_record + iso_format::sp_entry + iso_format::ce_entry);

struct iso_record {
    std::uint64_t length = 0;        // bytes in the directory extent
    std::uint64_t continuation = 0;  // bytes in the directory's continuation area
};
// A record that bounds both tools' records of the same entry.
iso_record iso_record_for(std::uint64_t id_length, std::uint64_t name_bytes);

// A name's Joliet identifier and record; a name never has more UCS-2 units than UTF-8 bytes, so
// bytes bound the length for any charset.
std::uint64_t joliet_id(std::uint64_t name_bytes);
std::uint64_t joliet_record(std::uint64_t name_bytes);

// A folder's entries in the four path tables (ISO and Joliet, each in both byte orders).
std::uint64_t path_table_bytes(std::string_view name, bool level_3);

// A record of a directory whose longest record is longest: records never straddle a sector and
// in genisoimage's image never end at its end, so a full sector wastes at most longest bytes and
// holds at least 2048 - longest bytes of records. Charging each record by that ratio bounds the
// extent, less one partly used sector.
std::uint64_t charge(std::uint64_t record, std::uint64_t longest);
// The most a continuation area's full sector wastes when its longest piece is longest_piece:
// xorriso starts the next sector, after a CE entry, for a piece that leaves no room for one.
constexpr std::uint64_t continuation_waste(std::uint64_t longest_piece) {
    return longest_piece + iso_format::ce_entry;
}
// The same charge for a piece of a continuation area.
std::uint64_t charge_piece(std::uint64_t piece, std::uint64_t longest_piece);

}  // namespace iso_bounds
