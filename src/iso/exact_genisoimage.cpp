// The image genisoimage builds: its ISO 9660 tree with Rock Ridge (folders below the eighth
// level moved to rr_moved), its Joliet tree, path tables, the data and its padding.
#include <algorithm>

#include "iso/exact_image.hpp"
#include "iso/exact_names.hpp"
#include "iso/iso_format.hpp"

namespace {

using namespace iso_format;

// System area, PVD, Joliet SVD, terminator and genisoimage's version sector.
constexpr std::uint64_t head_sectors = 16 + 3 + 1;
constexpr std::uint64_t tail_sectors = 150;  // the default padding of 300 KiB
// An image past 4 GiB takes one sector more (measured on images of 4 to 13 GiB).
constexpr std::uint64_t four_gib_sectors = 1ull << 21, four_gib_spare = 1;
constexpr std::size_t deepest_line = 8;    // names in a line's target
constexpr std::size_t deepest_folder = 8;  // levels of the ISO tree, the root the first
// Records: 33 fixed bytes, the identifier, ";1" after a file's, a pad to even length. Rock
// Ridge entries RR 5, NM 5 + name, PX 36, TF 26 (relocations add RE 4, PL or CL 12) stay in the
// record while they and a CE entry take at most su_limit bytes, whatever the identifier's
// length; the rest (a long name split) goes to the directory's continuation area, each piece at an
// even offset and within one sector.
constexpr std::uint64_t er_sectors = 1;  // the root's ER entry, in a sector of its own
constexpr std::uint64_t re_entry = 4, link_entry = 12;
constexpr std::uint64_t su_limit = 184;  // system use bytes in a record, the CE entry included
constexpr std::uint64_t dot_record = even(34 + rr_entry + px_entry + tf_entry);
constexpr std::uint64_t root_dot_record = even(dot_record + sp_entry + ce_entry);
const char* const moved_name = "rr_moved";

// A record's continuation piece: at an even offset, never reaching a sector's end (one that
// would end there starts the next sector, as the directory records do).
void add_piece(std::uint64_t& area, std::uint64_t piece) {
    if (piece == 0) return;
    if (area % sector_bytes + piece >= sector_bytes) {
        area = (area / sector_bytes + (area % sector_bytes != 0 ? 1 : 0)) * sector_bytes;
    }
    area = even(area + piece);
}

std::uint64_t iso_record(std::size_t id_length, bool file, std::uint64_t name_bytes,
                         std::uint64_t extra, std::uint64_t& area_total) {
    std::uint64_t area = 0, su = 0;
    const std::uint64_t entries[] = {rr_entry, nm_header + name_bytes, px_entry, tf_entry, extra};
    bool continued = false;
    for (std::size_t k = 0; k < 5; ++k) {
        const std::uint64_t entry = entries[k];
        if (entry == 0) continue;
        if (continued) {
            area += entry;
        } else if (su + entry + ce_entry <= su_limit) {
            su += entry;
        } else {
            // The first entry that does not fit leaves room for the CE entry; a name is split.
            continued = true;
            const std::uint64_t room = su_limit - ce_entry - su;
            if (k == 1 && room > nm_header) {
                su += room;
                area += nm_header + entry - room;
            } else {
                area += entry;
            }
            su += ce_entry;
        }
    }
    add_piece(area_total, area);
    return even(record_fixed + id_length + (file ? version_suffix : 0)) + even(su);
}

// genisoimage gives each path table an even number of sectors.
std::uint64_t path_table_sectors(std::uint64_t bytes) {
    return even(sectors_of(bytes));
}

// The ISO tree after relocation: per folder its ISO children, with what each record adds.
struct iso_child {
    std::size_t entry;
    std::uint64_t extra;  // RE or CL
    bool placeholder;
};

struct iso_layout {
    std::vector<std::vector<iso_child>> children;  // per entry (and the moved folder, last)
    std::vector<bool> moved;                       // per entry: relocated
    std::size_t moved_folder = 0;                  // its number, when used
};

iso_layout relocate(const disc_tree& tree, const tree_names& names) {
    iso_layout out;
    const std::size_t n = tree.entries.size();
    out.children.resize(n + 1);
    out.moved.assign(n + 1, false);
    out.moved_folder = n;
    std::vector<std::size_t> depth(n + 1, 1), queue{0};
    depth[n] = 2;
    for (std::size_t q = 0; q < queue.size(); ++q) {
        const std::size_t d = queue[q];
        for (const std::size_t c : names.children(d)) {
            const bool folder = tree.entries[c].is_folder;
            if (folder && depth[d] + 1 > deepest_folder) {
                out.children[d].push_back({c, link_entry, true});
                out.children[n].push_back({c, re_entry, false});
                out.moved[c] = true;
                depth[c] = depth[n] + 1;
            } else {
                out.children[d].push_back({c, 0, false});
                depth[c] = depth[d] + 1;
            }
            if (folder) queue.push_back(c);
        }
    }
    return out;
}

struct figures {
    std::uint64_t sectors = 0, path_table = root_path_entry;
};

figures iso_tree(const disc_tree& tree, const iso_layout& layout, bool level_3) {
    figures out;
    out.sectors = er_sectors;
    const std::size_t moved = layout.moved_folder;
    const bool with_moved = !layout.children[moved].empty();
    // What each child's record adds (RE or CL), by entry: set for one folder's children and
    // cleared after, so one vector serves every folder.
    std::vector<std::uint64_t> extra(moved + 1, 0);
    for (std::size_t d = 0; d <= moved; ++d) {
        if (d < moved && !tree.entries[d].is_folder) continue;
        if (d == moved && !with_moved) continue;
        std::vector<named_entry> named;
        for (const iso_child& c : layout.children[d]) {
            const disc_entry& e = tree.entries[c.entry];
            named.push_back({genisoimage_iso_id(e.name, e.is_folder, level_3),
                             e.is_folder && !c.placeholder, c.entry});
            extra[c.entry] = c.extra;
        }
        if (d == 0 && with_moved) named.push_back({"RR_MOVED", true, moved});
        genisoimage_make_unique(named, level_3);
        std::uint64_t area = 0;
        std::vector<std::uint64_t> records{
            d == 0 ? root_dot_record : dot_record,
            layout.moved[d] ? even(dot_record + link_entry) : dot_record};
        for (const named_entry& n : named) {
            const bool is_moved = n.entry == moved;
            const std::uint64_t name_bytes =
                is_moved ? std::string(moved_name).size() : tree.entries[n.entry].name.size();
            const bool file = !is_moved && !tree.entries[n.entry].is_folder;
            records.push_back(iso_record(n.id.size(), file, name_bytes, extra[n.entry], area));
            if (n.is_folder) out.path_table += path_entry_fixed + even(n.id.size());
        }
        for (const iso_child& c : layout.children[d]) extra[c.entry] = 0;
        out.sectors += extent_sectors(records, sector_fill::ends_short) + sectors_of(area);
    }
    return out;
}

// The Joliet tree; false when two names of one folder are the same there.
bool joliet_tree(const disc_tree& tree, const tree_names& names, figures& out) {
    // Joliet names, then their entries: names equal in Joliet are told apart by the entry.
    const auto by_name = [](const std::pair<name_chars, std::size_t>& a,
                            const std::pair<name_chars, std::size_t>& b) {
        if (std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(),
                                         b.first.end())) {
            return true;
        }
        if (std::lexicographical_compare(b.first.begin(), b.first.end(), a.first.begin(),
                                         a.first.end())) {
            return false;
        }
        return a.second < b.second;
    };
    const auto same = [](const name_chars& a, const name_chars& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    };
    std::vector<std::pair<name_chars, std::size_t>> named;
    for (std::size_t d = 0; d < tree.entries.size(); ++d) {
        if (!tree.entries[d].is_folder) continue;
        named.clear();
        for (const std::size_t c : names.children(d)) {
            named.emplace_back(genisoimage_joliet_name(names.characters(c)), c);
        }
        // Mostly in order already (names in byte order); no two are equal, so the order is one.
        if (!std::is_sorted(named.begin(), named.end(), by_name)) {
            std::sort(named.begin(), named.end(), by_name);
        }
        std::vector<std::uint64_t> records{joliet_dot, joliet_dot};
        for (std::size_t k = 0; k < named.size(); ++k) {
            if (k > 0 && same(named[k].first, named[k - 1].first)) return false;
            const bool folder = tree.entries[named[k].second].is_folder;
            records.push_back(34 + 2 * named[k].first.size());
            if (folder) out.path_table += path_entry_fixed + 2 * named[k].first.size();
        }
        out.sectors += extent_sectors(records, sector_fill::ends_short);
    }
    return true;
}

}  // namespace

std::optional<std::uint64_t> genisoimage_image_sectors(const disc_tree& tree, bool utf8,
                                                       bool level_3) {
    return genisoimage_image_sectors(tree, name_tree(tree, utf8), level_3);
}

std::optional<std::uint64_t> genisoimage_image_sectors(const disc_tree& tree,
                                                       const tree_names& names, bool level_3) {
    if (tree.deepest_line > deepest_line || tree.backslash_line || needs_level_3(tree)) {
        return std::nullopt;
    }
    figures joliet;
    if (!joliet_tree(tree, names, joliet)) return std::nullopt;
    const figures iso = iso_tree(tree, relocate(tree, names), level_3);
    std::uint64_t data = 0;
    for (const disc_entry& e : tree.entries) {
        if (!e.is_folder && e.stores_data) data += sectors_of(e.size);
    }
    const std::uint64_t sectors = head_sectors + iso.sectors +
                                  2 * path_table_sectors(iso.path_table) + joliet.sectors +
                                  2 * path_table_sectors(joliet.path_table) + data + tail_sectors;
    return sectors + (sectors + 1 >= four_gib_sectors ? four_gib_spare : 0);
}
