// Upper bounds of both image tools' directory records, from the name and identifier lengths.
#include "iso/record_bounds.hpp"

#include <algorithm>

#include "base/saturating_sum.hpp"

namespace iso_bounds {

using namespace iso_format;

std::uint64_t whole_sectors(std::uint64_t bytes) {
    const std::uint64_t sectors = ceil_div(bytes, sector_bytes);
    return sectors > saturated_size / sector_bytes ? saturated_size : sectors * sector_bytes;
}

// At most 8 characters before the dot, 3 after it, then ";1". Both readings of a name with
// several dots (at the first or the last) are bounded; a character never takes more identifier
// bytes than its name bytes.
std::uint64_t level_1_file_id_of(std::string_view name) {
    const auto form = [&](std::size_t dot) -> std::uint64_t {
        if (dot == std::string_view::npos || dot == 0) {
            return std::min<std::uint64_t>(name.size(), level_1_base) + 1 + version_suffix;
        }
        return std::min<std::uint64_t>(dot, level_1_base) + 1 +
               std::min<std::uint64_t>(name.size() - dot - 1, level_1_extension) + version_suffix;
    };
    return std::min(level_1_file_id, std::max(form(name.find('.')), form(name.rfind('.'))));
}

std::uint64_t file_id_of(std::string_view name, bool level_3) {
    return level_3 ? level_3_file_id : level_1_file_id_of(name);
}

std::uint64_t dir_id_of(std::string_view name, bool level_3) {
    return std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(name.size(), level_3 ? level_3_dir_id : level_1_dir_id));
}

namespace {

// xorriso's record: PX, TF and NM in the record up to max_record, the rest of the name in the
// continuation area. RR is counted too, so the length also holds for genisoimage's entries.
iso_record xorriso_record(std::uint64_t id_length, std::uint64_t name_bytes) {
    const std::uint64_t su = nm_header + name_bytes;
    const std::uint64_t base = id_record(id_length) + rock_ridge_fixed;
    const std::uint64_t full = even(base + su);
    if (full <= max_record) return {full, 0};
    // The record ends in a CE entry and keeps what name fits before it; the rest, under an NM
    // header of its own, goes to the continuation area.
    const std::uint64_t room = max_record - base - ce_entry;
    const std::uint64_t kept = std::min(room > nm_header ? room - nm_header : 0, name_bytes);
    return {max_record, su - kept + (kept > 0 ? nm_header : 0)};
}

// genisoimage's record: RR, NM, PX, TF in that order, each kept in the record while the record
// with it and a CE entry stays within genisoimage_limit (measured); the first that does not fit
// (a name split where it reaches the limit) and all after it go to the continuation area.
constexpr std::uint64_t genisoimage_limit = 228;

iso_record genisoimage_record(std::uint64_t id_length, std::uint64_t name_bytes) {
    const std::uint64_t entries[] = {rr_entry, nm_header + name_bytes, px_entry, tf_entry};
    std::uint64_t length = id_record(id_length), continuation = 0;
    bool continued = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint64_t entry = entries[k];
        if (!continued && length + entry + ce_entry <= genisoimage_limit) {
            length += entry;
            continue;
        }
        if (!continued) {
            continued = true;
            const std::uint64_t room =
                genisoimage_limit - ce_entry - std::min(length, genisoimage_limit - ce_entry);
            if (k == 1 && room > nm_header) {
                length += room;  // part of the name, under its own NM header
                continuation += nm_header;
                continuation += entry - room;
            } else {
                continuation += entry;
            }
            length += ce_entry;
            continue;
        }
        continuation += entry;
    }
    return {even(length), continuation};
}

}  // namespace

iso_record iso_record_for(std::uint64_t id_length, std::uint64_t name_bytes) {
    const iso_record x = xorriso_record(id_length, name_bytes);
    const iso_record g = genisoimage_record(id_length, name_bytes);
    // genisoimage starts every piece at an even offset; xorriso's sizing counts each piece a
    // little longer than it writes it.
    const std::uint64_t x_piece = x.continuation > 0 ? x.continuation + xorriso_piece_surplus : 0;
    return {std::max(x.length, g.length), std::max(x_piece, even(g.continuation))};
}

std::uint64_t joliet_id(std::uint64_t name_bytes) {
    return 2 * std::min<std::uint64_t>(name_bytes, joliet_chars);
}

std::uint64_t joliet_record(std::uint64_t name_bytes) {
    return id_record(joliet_id(name_bytes));
}

std::uint64_t path_table_bytes(std::string_view name, bool level_3) {
    return 2 * (path_entry_fixed + even(dir_id_of(name, level_3))) +
           2 * (path_entry_fixed + joliet_id(name.size()));
}

std::uint64_t charge(std::uint64_t record, std::uint64_t longest) {
    return ceil_div(record * sector_bytes, sector_bytes - longest);
}

std::uint64_t charge_piece(std::uint64_t piece, std::uint64_t longest_piece) {
    return charge(piece, continuation_waste(longest_piece));
}

}  // namespace iso_bounds
