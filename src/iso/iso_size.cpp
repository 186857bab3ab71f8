// Upper-bound model of an ISO 9660 + Joliet + Rock Ridge image as xorriso and genisoimage build it.
#include "iso/iso_size.hpp"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <unordered_map>

#include "base/saturating_sum.hpp"
#include "fit/fit_arithmetic.hpp"
#include "iso/iso_format.hpp"

namespace {

using namespace iso_format;

// Rock Ridge entries in every ISO record: RR 5 (genisoimage writes it, xorriso not), PX 36
// (RRIP 1.10 form, both tools), TF 26 (modify, access, attributes). NM adds 5 + name bytes.
constexpr std::uint64_t rock_ridge_fixed = rr_entry + px_entry + tf_entry;
// ISO identifier lengths: level 1 is 8.3 plus ";1" (directories 8); level 3 allows 31 + ";1".
constexpr std::uint64_t level_1_file_id = 14, level_1_dir_id = 8;
constexpr std::uint64_t level_3_file_id = 33, level_3_dir_id = 31;
constexpr std::uint64_t level_1_base = 8, level_1_extension = 3;

// Joliet keeps at most 64 UCS-2 characters of a name (both tools, without -joliet-long); a name
// never has more UCS-2 units than UTF-8 bytes, so bytes bound the length for any charset.
constexpr std::uint64_t joliet_chars = 64;
// Sectors a medium loses whatever it holds: system area 16, three volume descriptors, one
// spare sector genisoimage leaves, four path tables of at most two sectors beyond their entries
// (genisoimage rounds generously), root directory slack in both trees, two sectors for the
// root's continuation area (the Rock Ridge ER entry), 150 sectors of default padding, and eight
// sectors for xorriso's alignment of the file data.
constexpr std::uint64_t fixed_sectors = 16 + 3 + 1 + 4 * 2 + 2 + 2 + 150 + 8;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}
// A file's data in whole sectors, saturating.
std::uint64_t whole_sectors(std::uint64_t bytes) {
    const std::uint64_t sectors = ceil_div(bytes, sector_bytes);
    return sectors > saturated_size / sector_bytes ? saturated_size : sectors * sector_bytes;
}

// A file's level-1 identifier: at most 8 characters before the dot, 3 after it, then ";1". Both
// readings of a name with several dots (at the first or the last) are bounded; a character never
// takes more identifier bytes than its name bytes.
std::uint64_t level_1_file_id_of(const std::string& name) {
    const auto form = [&](std::size_t dot) -> std::uint64_t {
        if (dot == std::string::npos || dot == 0) {
            return std::min<std::uint64_t>(name.size(), level_1_base) + 1 + version_suffix;
        }
        return std::min<std::uint64_t>(dot, level_1_base) + 1 +
               std::min<std::uint64_t>(name.size() - dot - 1, level_1_extension) + version_suffix;
    };
    return std::min(level_1_file_id, std::max(form(name.find('.')), form(name.rfind('.'))));
}

std::uint64_t file_id_of(const std::string& name, bool level_3) {
    return level_3 ? level_3_file_id : level_1_file_id_of(name);
}

std::uint64_t dir_id_of(const std::string& name, bool level_3) {
    return std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(name.size(), level_3 ? level_3_dir_id : level_1_dir_id));
}

std::uint64_t id_record(std::uint64_t id_length) {
    return record_fixed + id_length + ((id_length & 1) == 0 ? 1 : 0);
}
// "." or ".." in the ISO tree.
const std::uint64_t dot_record = even(id_record(1) + rock_ridge_fixed);
// The root's "." adds SP 7 and CE 28.
const std::uint64_t root_dot_record = even(dot_record + sp_entry + ce_entry);

struct iso_record {
    std::uint64_t length = 0;        // bytes in the directory extent
    std::uint64_t continuation = 0;  // bytes in the directory's continuation area
};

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

// A record that bounds both tools' records of the same entry.
iso_record iso_record_for(std::uint64_t id_length, std::uint64_t name_bytes) {
    const iso_record x = xorriso_record(id_length, name_bytes);
    const iso_record g = genisoimage_record(id_length, name_bytes);
    return {std::max(x.length, g.length), std::max(x.continuation, g.continuation)};
}

std::uint64_t joliet_id(std::uint64_t name_bytes) {
    return 2 * std::min(name_bytes, joliet_chars);
}
std::uint64_t joliet_record(std::uint64_t name_bytes) {
    return id_record(joliet_id(name_bytes));
}

// A record of a directory whose longest record is longest: records never straddle a sector,
// so a full sector wastes less than longest bytes and holds at least 2049 - longest bytes of
// records. Charging each record by that ratio bounds the extent, less one partly used sector.
std::uint64_t charge(std::uint64_t record, std::uint64_t longest) {
    return ceil_div(record * sector_bytes, sector_bytes + 1 - longest);
}

struct dir_node {
    std::size_t parent = 0;
    std::string name;
    std::uint64_t longest_iso = dot_record;
    std::uint64_t longest_joliet = joliet_dot;
    bool has_continuation = false;
    std::uint64_t longest_continuation = 0;  // of one record's continuation, in this directory
    std::size_t unit_count = 0;              // units with something at or below this directory
    std::size_t last_unit = std::numeric_limits<std::size_t>::max();
    iso_record own_iso;  // its record in the parent
    std::uint64_t cost = 0;
};

struct file_node {
    std::size_t dir = 0;
    std::uint64_t iso_id = 0;  // its ISO identifier's length, bounded
    std::size_t unit = 0;
    std::string name;
    std::uint64_t size = 0;
};

struct image_tree {
    std::vector<dir_node> dirs;
    std::vector<file_node> files;
    std::vector<std::vector<std::size_t>> unit_dirs;  // per unit, the directories it needs
};

// Marks dir and its ancestors as needed by unit.
void mark_needed(image_tree& tree, std::size_t dir, std::size_t unit) {
    while (dir != 0 && tree.dirs[dir].last_unit != unit) {
        tree.dirs[dir].last_unit = unit;
        ++tree.dirs[dir].unit_count;
        tree.unit_dirs[unit].push_back(dir);
        dir = tree.dirs[dir].parent;
    }
}

constexpr std::size_t no_dir = static_cast<std::size_t>(-1);

// The directory of a folder node, made on first need with its ancestors.
std::size_t dir_of(image_tree& tree, std::vector<std::size_t>& dir_index,
                   const disc_contents& contents, std::size_t node) {
    std::vector<std::size_t> missing;
    for (std::size_t n = node; dir_index[n] == no_dir; n = contents.nodes[n].parent) {
        missing.push_back(n);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        dir_node dir;
        dir.parent = dir_index[contents.nodes[*it].parent];
        dir.name = contents.nodes[*it].name;
        tree.dirs.push_back(dir);
        dir_index[*it] = tree.dirs.size() - 1;
    }
    return dir_index[node];
}

// Whether a folder of a unit that is written one line per file holds any file.
std::vector<bool> folders_with_files(const disc_contents& contents) {
    std::vector<bool> has_file(contents.nodes.size(), false);
    for (std::size_t n = contents.nodes.size(); n-- > 1;) {
        const disc_node& node = contents.nodes[n];
        if (node.unit != no_unit && (!node.is_folder || has_file[n])) has_file[node.parent] = true;
    }
    return has_file;
}

// The image the path lists give: every unit's own names (a unit written file by file keeps
// only folders with files), below the shared folders it needs.
image_tree collect(const std::vector<SourceItem>& units, const disc_contents& contents) {
    image_tree tree;
    tree.dirs.emplace_back();
    tree.unit_dirs.resize(units.size());
    std::vector<std::size_t> dir_index(contents.nodes.size(), no_dir);
    dir_index[0] = 0;
    const std::vector<bool> has_file = folders_with_files(contents);
    for (std::size_t u = 0; u < units.size(); ++u) {
        const bool whole = contents.whole[u];
        for (std::size_t n = contents.unit_node[u]; n < contents.unit_end[u]; ++n) {
            const disc_node& node = contents.nodes[n];
            if (node.is_folder && !whole && !has_file[n]) continue;
            const std::size_t parent = dir_of(tree, dir_index, contents, node.parent);
            if (node.is_folder) {
                mark_needed(tree, dir_of(tree, dir_index, contents, n), u);
                continue;
            }
            file_node file;
            file.dir = parent;
            file.unit = u;
            file.name = node.name;
            file.size = node.size;
            mark_needed(tree, parent, u);
            tree.files.push_back(std::move(file));
        }
    }
    return tree;
}

// A name's characters as ISO 9660 level 1 keeps them: letters upper case, anything else one
// "_" (a UTF-8 sequence is one character).
std::string iso_characters(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) continue;
        out.push_back(byte < 0x80 && std::isalnum(byte) ? static_cast<char>(std::toupper(byte))
                                                        : '_');
    }
    return out;
}

// The 8.3 name a file's identifier starts from, reading the extension after the dot at dot.
// Files whose names agree there get names the tools make unique, which can be longer.
std::string level_1_key(const std::string& name, std::size_t dot) {
    if (dot == std::string::npos || dot == 0) return iso_characters(name).substr(0, level_1_base);
    return iso_characters(name.substr(0, dot)).substr(0, level_1_base) + "." +
           iso_characters(name.substr(dot + 1)).substr(0, level_1_extension);
}

// Fills every file's identifier length: counted at the full length where two files of a folder
// agree in either reading of their 8.3 names.
void set_file_ids(image_tree& tree, bool level_3) {
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        file_node& file = tree.files[i];
        file.iso_id = file_id_of(file.name, level_3);
        if (level_3) continue;
        for (const std::size_t dot : {file.name.find('.'), file.name.rfind('.')}) {
            const auto met =
                seen.emplace(std::to_string(file.dir) + '/' + level_1_key(file.name, dot), i);
            if (!met.second && met.first->second != i) {
                file.iso_id = level_1_file_id;
                tree.files[met.first->second].iso_id = level_1_file_id;
            }
        }
    }
}

// Fills every directory's cost and returns each unit's file costs.
std::vector<std::uint64_t> price(image_tree& tree, bool& level_3) {
    level_3 = std::any_of(tree.files.begin(), tree.files.end(),
                          [](const file_node& f) { return f.size > single_extent_limit; });
    set_file_ids(tree, level_3);
    tree.dirs[0].longest_iso = root_dot_record;

    std::vector<iso_record> file_iso(tree.files.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        file_iso[i] = iso_record_for(file.iso_id, file.name.size());
        dir_node& parent = tree.dirs[file.dir];
        parent.longest_iso = std::max(parent.longest_iso, file_iso[i].length);
        parent.longest_joliet = std::max(parent.longest_joliet, joliet_record(file.name.size()));
        parent.has_continuation = parent.has_continuation || file_iso[i].continuation > 0;
        parent.longest_continuation =
            std::max(parent.longest_continuation, file_iso[i].continuation);
    }
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        dir_node& dir = tree.dirs[d];
        dir.own_iso = iso_record_for(dir_id_of(dir.name, level_3), dir.name.size());
        dir_node& parent = tree.dirs[dir.parent];
        parent.longest_iso = std::max(parent.longest_iso, dir.own_iso.length);
        parent.longest_joliet = std::max(parent.longest_joliet, joliet_record(dir.name.size()));
        parent.has_continuation = parent.has_continuation || dir.own_iso.continuation > 0;
        parent.longest_continuation =
            std::max(parent.longest_continuation, dir.own_iso.continuation);
    }
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        dir_node& dir = tree.dirs[d];
        const dir_node& parent = tree.dirs[dir.parent];
        const std::uint64_t path_entry_iso = 8 + even(dir_id_of(dir.name, level_3));
        const std::uint64_t path_entry_joliet = 8 + joliet_id(dir.name.size());
        dir.cost =
            2 * sector_bytes  // the partly used last sector of its extent in either tree
            + charge(2 * dot_record, dir.longest_iso) + charge(2 * joliet_dot, dir.longest_joliet) +
            charge(dir.own_iso.length, parent.longest_iso) +
            charge(dir.own_iso.continuation, parent.longest_continuation) +
            charge(joliet_record(dir.name.size()), parent.longest_joliet) + 2 * path_entry_iso +
            2 * path_entry_joliet + (dir.has_continuation ? sector_bytes : 0);
    }
    std::vector<std::uint64_t> own(tree.unit_dirs.size(), 0);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const dir_node& parent = tree.dirs[file.dir];
        const std::uint64_t parts =
            file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
        const std::uint64_t records =
            charge(file_iso[i].length, parent.longest_iso) +
            charge(file_iso[i].continuation, parent.longest_continuation) +
            charge(joliet_record(file.name.size()), parent.longest_joliet);
        own[file.unit] = add_saturating(own[file.unit], whole_sectors(file.size));
        own[file.unit] = add_saturating(own[file.unit], parts * records);
    }
    return own;
}

// A directory needed by more units than this is kept in the reserve rather than charged to
// each of them: with three or more units, charging could count it on one medium for every unit
// there, the reserve counts it once on every medium.
constexpr std::size_t charged_units = 2;

enum class share_kind { charged, reserved, amortized };

// With placement batched, a directory whose units are consecutive in collection order is shared
// out among them (each pays its part, rounded up). A medium then holds a run of units in
// collection order whose two ends may be shuffled within one batch, so only directories of the
// units within a batch of either end can be present without all their units: the reserve covers
// the largest such sum, twice.
iso_sizing size_units(std::vector<SourceItem>& units, const disc_contents& contents, bool share,
                      iso_placement placement) {
    image_tree tree = collect(units, contents);
    iso_sizing sizing;
    const std::vector<std::uint64_t> own = price(tree, sizing.needs_level_3);
    std::vector<share_kind> kind(tree.dirs.size(), share_kind::charged);
    if (share) {
        std::vector<std::size_t> first(tree.dirs.size(), units.size()), last(tree.dirs.size(), 0);
        for (std::size_t u = 0; u < units.size(); ++u) {
            for (const std::size_t d : tree.unit_dirs[u]) {
                first[d] = std::min(first[d], u);
                last[d] = std::max(last[d], u);
            }
        }
        for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
            const std::size_t count = tree.dirs[d].unit_count;
            if (count < 2) continue;
            const bool consecutive = last[d] - first[d] + 1 == count;
            if (placement == iso_placement::batched && consecutive) {
                kind[d] = share_kind::amortized;
            } else if (count > charged_units) {
                kind[d] = share_kind::reserved;
                sizing.directory_reserve += tree.dirs[d].cost;
            }
        }
        std::uint64_t worst_batch = 0;
        std::vector<std::size_t> seen(tree.dirs.size(), units.size());
        for (std::size_t start = 0; start < units.size(); ++start) {
            std::uint64_t batch = 0;
            const std::size_t stop = std::min<std::size_t>(units.size(), start + MAX_BATCH_FILES);
            for (std::size_t u = start; u < stop; ++u) {
                for (const std::size_t d : tree.unit_dirs[u]) {
                    if (kind[d] != share_kind::amortized || seen[d] == start) continue;
                    seen[d] = start;
                    batch += tree.dirs[d].cost;
                }
            }
            worst_batch = std::max(worst_batch, batch);
        }
        sizing.directory_reserve += 2 * worst_batch;
    }
    for (std::size_t u = 0; u < units.size(); ++u) {
        std::uint64_t size = own[u];
        for (const std::size_t d : tree.unit_dirs[u]) {
            const dir_node& dir = tree.dirs[d];
            if (kind[d] == share_kind::charged) size = add_saturating(size, dir.cost);
            if (kind[d] == share_kind::amortized) {
                size = add_saturating(size, ceil_div(dir.cost, dir.unit_count));
            }
        }
        units[u].size = size;
    }
    return sizing;
}

}  // namespace

void apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents) {
    size_units(units, contents, false, iso_placement::any_order);
}

iso_sizing apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents,
                           iso_placement placement) {
    return size_units(units, contents, true, placement);
}

std::uint64_t folder_image_cost(const iso_folder& folder, const iso_extent_bytes& children) {
    // Records never straddle a sector: every sector of an extent but the last holds at least
    // sector + 1 - longest bytes, so k sectors hold at least (k - 1) (sector + 1 - longest) + 1.
    const auto sectors = [](std::uint64_t bytes, std::uint64_t longest) -> std::uint64_t {
        return bytes == 0 ? 0 : 1 + (bytes - 1) / (sector_bytes + 1 - longest);
    };
    const std::uint64_t dots = folder.root ? root_dot_record + dot_record : 2 * dot_record;
    const std::uint64_t all = sectors(dots + children.iso, folder.longest_iso) +
                              sectors(2 * joliet_dot + children.joliet, folder.longest_joliet) +
                              sectors(children.continuation, folder.longest_continuation);
    // The root's first sector in either tree is in the image's fixed overhead.
    return folder.root ? (all - 2) * sector_bytes : all * sector_bytes + folder.fixed;
}

namespace {

void add_bytes(iso_extent_bytes& to, const iso_extent_bytes& bytes) {
    to.iso += bytes.iso;
    to.joliet += bytes.joliet;
    to.continuation += bytes.continuation;
}

iso_folder folder_of(const dir_node& dir, bool level_3, bool root) {
    iso_folder folder;
    folder.root = root;
    folder.longest_iso = dir.longest_iso;
    folder.longest_joliet = dir.longest_joliet;
    folder.longest_continuation = dir.longest_continuation;
    folder.fixed =
        2 * (8 + even(dir_id_of(dir.name, level_3))) + 2 * (8 + joliet_id(dir.name.size()));
    return folder;
}

}  // namespace

namespace {

// The records of an image tree: each file's and directory's own, and each directory's entries.
struct image_records {
    std::vector<iso_extent_bytes> children, own_record, file_record;
    std::vector<std::size_t> first_file;  // per unit, its first file (no_dir: none)
    std::vector<std::size_t> folder;      // per directory, its folder number when shared
};

image_records measure_records(const image_tree& tree, std::size_t unit_count,
                              std::vector<std::uint64_t>& own) {
    image_records r;
    r.children.resize(tree.dirs.size());
    r.own_record.resize(tree.dirs.size());
    r.file_record.resize(tree.files.size());
    r.first_file.assign(unit_count, no_dir);
    own.assign(unit_count, 0);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const std::uint64_t parts =
            file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
        const iso_record iso = iso_record_for(file.iso_id, file.name.size());
        r.file_record[i] = {parts * iso.length, parts * joliet_record(file.name.size()),
                            parts * iso.continuation};
        add_bytes(r.children[file.dir], r.file_record[i]);
        own[file.unit] = add_saturating(own[file.unit], whole_sectors(file.size));
        if (r.first_file[file.unit] == no_dir) r.first_file[file.unit] = i;
    }
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        const dir_node& dir = tree.dirs[d];
        r.own_record[d] = {dir.own_iso.length, joliet_record(dir.name.size()),
                           dir.own_iso.continuation};
        add_bytes(r.children[dir.parent], r.own_record[d]);
    }
    return r;
}

bool is_shared(const image_tree& tree, std::size_t d) {
    return d == 0 || tree.dirs[d].unit_count >= 2;
}

// A unit's directories (own ones priced whole), its top record and folder, its estimate.
void cost_unit(const image_tree& tree, const image_records& r, bool level_3, std::size_t u,
               iso_costs& costs) {
    for (const std::size_t d : tree.unit_dirs[u]) {
        if (is_shared(tree, d)) {
            costs.unit_folders[u].push_back(r.folder[d]);
        } else {
            const iso_folder own = folder_of(tree.dirs[d], level_3, false);
            costs.own[u] = add_saturating(costs.own[u], folder_image_cost(own, r.children[d]));
        }
    }
    // The unit's top record: a file in a shared directory, or the highest directory that only
    // this unit needs.
    std::size_t d = r.first_file[u] != no_dir   ? tree.files[r.first_file[u]].dir
                    : tree.unit_dirs[u].empty() ? no_dir
                                                : tree.unit_dirs[u].front();
    if (d == no_dir) return;
    if (is_shared(tree, d)) {
        costs.unit_record[u] = r.file_record[r.first_file[u]];
    } else {
        while (!is_shared(tree, tree.dirs[d].parent)) d = tree.dirs[d].parent;
        costs.unit_record[u] = r.own_record[d];
        d = tree.dirs[d].parent;
    }
    costs.unit_parent[u] = r.folder[d];
    std::uint64_t estimate = costs.own[u];
    const iso_extent_bytes& top = costs.unit_record[u];
    estimate = add_saturating(estimate, top.iso + top.joliet + top.continuation);
    for (const std::size_t f : costs.unit_folders[u]) {
        estimate =
            add_saturating(estimate, ceil_div(costs.folders[f].full, costs.folders[f].units));
    }
    costs.estimate[u] = estimate;
}

}  // namespace

iso_costs measure_iso_costs(const std::vector<SourceItem>& units, const disc_contents& contents) {
    image_tree tree = collect(units, contents);
    iso_costs costs;
    price(tree, costs.needs_level_3);  // the directories' longest records and own records
    image_records records = measure_records(tree, units.size(), costs.own);
    // The root and every directory that several units need are shared: folder numbers.
    records.folder.assign(tree.dirs.size(), no_dir);
    for (std::size_t d = 0; d < tree.dirs.size(); ++d) {
        if (!is_shared(tree, d)) continue;
        records.folder[d] = costs.folders.size();
        iso_folder f = folder_of(tree.dirs[d], costs.needs_level_3, d == 0);
        f.parent = d == 0 ? 0 : records.folder[tree.dirs[d].parent];
        f.record = records.own_record[d];
        f.units = tree.dirs[d].unit_count;
        f.full = folder_image_cost(f, records.children[d]);
        costs.folders.push_back(f);
    }
    costs.unit_folders.resize(units.size());
    costs.unit_parent.assign(units.size(), no_dir);
    costs.unit_record.resize(units.size());
    costs.estimate.resize(units.size());
    for (std::size_t u = 0; u < units.size(); ++u) {
        cost_unit(tree, records, costs.needs_level_3, u, costs);
    }
    return costs;
}

std::uint64_t iso_capacity(std::uint64_t capacity) {
    const std::uint64_t overhead = fixed_sectors * sector_bytes +
                                   charge(root_dot_record + dot_record, max_record) +
                                   charge(2 * joliet_dot, max_record) + 4 * 10;
    return capacity > overhead ? capacity - overhead : 0;
}

std::uint64_t iso_capacity(std::uint64_t capacity, const iso_sizing& sizing) {
    const std::uint64_t image = iso_capacity(capacity);
    return image > sizing.directory_reserve ? image - sizing.directory_reserve : 0;
}
