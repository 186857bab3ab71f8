// The image xorriso builds: its ISO 9660 tree with Rock Ridge, its Joliet tree, path tables,
// the data from sector 33 on at the earliest, and its padding.
#include <algorithm>

#include "iso/exact_image.hpp"
#include "iso/exact_names.hpp"
#include "iso/iso_format.hpp"

namespace {

using namespace iso_format;

// System area, PVD, Joliet SVD, terminator and one more sector.
constexpr std::uint64_t head_sectors = 16 + 3 + 1;
constexpr std::uint64_t lowest_data_sector = 33;
constexpr std::uint64_t tail_sectors = 150;  // the default padding of 300 KiB
// In trees with other files xorriso's figure sometimes holds one sector more per file of
// several extents (cause not found): counted always, so the figure is never below.
constexpr std::uint64_t huge_file_spare = 1;
// Records: 33 fixed bytes, the identifier, ";1" after a file's, a pad to even length. Rock
// Ridge: PX 36 and TF 26 in every record, NM 5 + name, CE 28; the root's "." adds SP 7 and CE,
// its continuation area holds the ER entry of 237 bytes. Joliet names carry no version.
constexpr std::uint64_t px_tf = px_entry + tf_entry;
constexpr std::uint64_t er_entry = 237;
constexpr std::uint64_t dot_record = 34 + px_tf;
constexpr std::uint64_t root_dot_record = even(dot_record + sp_entry + ce_entry);
constexpr std::uint64_t joliet_path_limit = 240;

std::uint64_t parts_of(const disc_entry& e) {
    if (e.is_folder || e.size <= single_extent_limit) return 1;
    return e.size / part_limit + (e.size % part_limit != 0 ? 1 : 0);
}

// A continuation piece that would leave no room for a chaining CE entry in its sector starts
// the next sector, after such an entry (xorriso's sizing counts it so).
void add_continuation(std::uint64_t& area, std::uint64_t piece) {
    if ((area + piece + ce_entry - 1) / sector_bytes != area / sector_bytes) {
        area += ce_entry;
        if (area % sector_bytes != 0) area += sector_bytes - area % sector_bytes;
    }
    area += piece;
}

// One record of the ISO tree; its continuation piece goes to area.
std::uint64_t iso_record(std::size_t id_length, bool file, std::uint64_t name_bytes,
                         std::uint64_t& area) {
    const std::uint64_t base = even(record_fixed + id_length + (file ? version_suffix : 0));
    const std::uint64_t room = max_record - base;
    std::uint64_t su = px_tf;
    if (su + nm_header + name_bytes <= room) return base + even(su + nm_header + name_bytes);
    su += ce_entry;
    const std::uint64_t kept = room - su - nm_header;
    add_continuation(area, nm_header + name_bytes - kept + xorriso_piece_surplus);
    return base + even(room);
}

struct iso_figures {
    std::uint64_t sectors = 0, path_table = root_path_entry;
};

iso_figures iso_tree(const disc_tree& tree, const tree_names& names, bool level_3) {
    iso_figures out;
    for (std::size_t d = 0; d < tree.entries.size(); ++d) {
        if (!tree.entries[d].is_folder) continue;
        std::vector<named_entry> named;
        named.reserve(names.children(d).size());
        for (const std::size_t c : names.children(d)) {
            const bool folder = tree.entries[c].is_folder;
            named.push_back({xorriso_iso_id(names.characters(c), folder, level_3), folder, c});
        }
        xorriso_make_unique(named, level_3);
        std::uint64_t area = d == 0 ? er_entry : 0;
        std::vector<std::uint64_t> records{d == 0 ? root_dot_record : dot_record, dot_record};
        for (const named_entry& n : named) {
            const disc_entry& e = tree.entries[n.entry];
            for (std::uint64_t p = parts_of(e); p > 0; --p) {
                records.push_back(iso_record(n.id.size(), !n.is_folder, e.name.size(), area));
            }
            if (n.is_folder) out.path_table += path_entry_fixed + even(n.id.size());
        }
        out.sectors += extent_sectors(records, sector_fill::to_end) + sectors_of(area);
    }
    return out;
}

struct joliet_child {
    name_chars name;
    std::size_t entry;
};

iso_figures joliet_tree(const disc_tree& tree, const tree_names& names) {
    iso_figures out;
    // Path lengths as xorriso counts them: an entry whose path is longer is left out, and so is
    // everything below it.
    std::vector<std::uint64_t> path(tree.entries.size(), 1);
    std::vector<bool> kept(tree.entries.size(), false);
    kept[0] = true;
    // One folder's Joliet names, one after another, and where each begins.
    std::vector<std::uint32_t> joliet;
    std::vector<std::pair<std::size_t, std::size_t>> begins;  // (start, entry)
    std::vector<joliet_child> named;
    for (std::size_t d = 0; d < tree.entries.size(); ++d) {
        if (!tree.entries[d].is_folder || !kept[d]) continue;
        joliet.clear();
        begins.clear();
        for (const std::size_t c : names.children(d)) {
            const bool folder = tree.entries[c].is_folder;
            const std::size_t start = joliet.size();
            append_xorriso_joliet_name(joliet, names.characters(c), folder);
            path[c] = path[d] + 1 + 2 * (joliet.size() - start);
            if (path[c] > joliet_path_limit) {
                joliet.resize(start);
                continue;
            }
            kept[c] = true;
            begins.emplace_back(start, c);
        }
        named.clear();
        for (std::size_t k = 0; k < begins.size(); ++k) {
            const std::size_t end = k + 1 < begins.size() ? begins[k + 1].first : joliet.size();
            named.push_back({name_chars{joliet.data() + begins[k].first, end - begins[k].first},
                             begins[k].second});
        }
        // Names in byte order mostly are in Joliet order too. Equal names have records of one
        // length, so their order among themselves leaves the records as they are.
        const auto by_name = [](const joliet_child& a, const joliet_child& b) {
            return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(),
                                                b.name.end());
        };
        if (!std::is_sorted(named.begin(), named.end(), by_name)) {
            std::sort(named.begin(), named.end(), by_name);
        }
        std::vector<std::uint64_t> records{joliet_dot, joliet_dot};
        for (const joliet_child& n : named) {
            const disc_entry& e = tree.entries[n.entry];
            const std::uint64_t record = 34 + 2 * n.name.size();
            for (std::uint64_t p = parts_of(e); p > 0; --p) records.push_back(record);
            if (e.is_folder) out.path_table += path_entry_fixed + 2 * n.name.size();
        }
        out.sectors += extent_sectors(records, sector_fill::to_end);
    }
    return out;
}

}  // namespace

bool needs_level_3(const disc_tree& tree) {
    return std::any_of(tree.entries.begin(), tree.entries.end(), [](const disc_entry& e) {
        return !e.is_folder && e.size > single_extent_limit;
    });
}

std::uint64_t xorriso_image_sectors(const disc_tree& tree, bool utf8) {
    return xorriso_image_sectors(tree, utf8, needs_level_3(tree));
}

std::uint64_t xorriso_image_sectors(const disc_tree& tree, bool utf8, bool level_3) {
    return xorriso_image_sectors(tree, name_tree(tree, utf8), level_3);
}

std::uint64_t xorriso_image_sectors(const disc_tree& tree, const tree_names& names, bool level_3) {
    const iso_figures iso = iso_tree(tree, names, level_3);
    const iso_figures joliet = joliet_tree(tree, names);
    const std::uint64_t meta = head_sectors + iso.sectors + 2 * sectors_of(iso.path_table) +
                               joliet.sectors + 2 * sectors_of(joliet.path_table);
    std::uint64_t data = 0;
    for (const disc_entry& e : tree.entries) {
        if (!e.is_folder && e.stores_data) {
            data += sectors_of(e.size) + (parts_of(e) > 1 ? huge_file_spare : 0);
        }
    }
    return std::max(meta, lowest_data_sector) + data + tail_sectors;
}
