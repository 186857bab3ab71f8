// The bounded image tree: collected from the units' contents, its 8.3 identifiers (longer where
// two names of a folder agree) and the costs of its directories.
#include "iso/bound_tree.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "base/saturating_sum.hpp"

namespace iso_bounds {

using namespace iso_format;

namespace {

// Marks dir and its ancestors as needed by unit.
void mark_needed(image_tree& tree, std::size_t dir, std::size_t unit) {
    while (dir != 0 && tree.dirs[dir].last_unit != unit) {
        tree.dirs[dir].last_unit = unit;
        ++tree.dirs[dir].unit_count;
        tree.unit_dirs[unit].push_back(dir);
        dir = tree.dirs[dir].parent;
    }
}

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

// Numbers the data that several names lead to, met in node order.
class linked_numbers {
  public:
    explicit linked_numbers(const disc_contents& contents) : linked_(contents.linked) {}

    // The number of node's data (no_dir when no other name may lead to it); counts unit as
    // holding it. Nodes come in increasing order.
    std::size_t of(std::size_t node, std::uint64_t size, std::size_t unit, image_tree& tree) {
        while (next_ < linked_.size() && linked_[next_].first < node) ++next_;
        if (next_ == linked_.size() || linked_[next_].first != node) return no_dir;
        const auto met = numbers_.emplace(linked_[next_].second, tree.linked.size());
        if (met.second) tree.linked.push_back({whole_sectors(size), 0, no_dir});
        linked_data& data = tree.linked[met.first->second];
        if (data.last_unit != unit) {
            data.last_unit = unit;
            ++data.units;
        }
        return met.first->second;
    }

  private:
    const std::vector<std::pair<std::size_t, file_identity>>& linked_;
    std::size_t next_ = 0;
    std::unordered_map<file_identity, std::size_t, file_identity_hash> numbers_;
};

}  // namespace

image_tree collect_tree(const std::vector<SourceItem>& units, const disc_contents& contents) {
    image_tree tree;
    tree.dirs.emplace_back();
    tree.unit_dirs.resize(units.size());
    std::vector<std::size_t> dir_index(contents.nodes.size(), no_dir);
    dir_index[0] = 0;
    const std::vector<bool> has_file = folders_with_files(contents);
    linked_numbers linked(contents);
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
            file.data = linked.of(n, node.size, u, tree);
            mark_needed(tree, parent, u);
            tree.files.push_back(std::move(file));
        }
    }
    return tree;
}

namespace {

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

// A child's record in its parent: the parent's longest records grow to hold it.
void note_child(dir_node& parent, const iso_record& iso, std::uint64_t name_bytes) {
    parent.longest_iso = std::max(parent.longest_iso, iso.length);
    parent.longest_joliet = std::max(parent.longest_joliet, joliet_record(name_bytes));
    parent.has_continuation = parent.has_continuation || iso.continuation > 0;
    parent.longest_continuation = std::max(parent.longest_continuation, iso.continuation);
}

}  // namespace

std::vector<std::uint64_t> price_tree(image_tree& tree, bool& level_3) {
    level_3 = std::any_of(tree.files.begin(), tree.files.end(),
                          [](const file_node& f) { return f.size > single_extent_limit; });
    set_file_ids(tree, level_3);
    tree.dirs[0].longest_iso = root_dot_record;

    std::vector<iso_record> file_iso(tree.files.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        file_iso[i] = iso_record_for(file.iso_id, file.name.size());
        note_child(tree.dirs[file.dir], file_iso[i], file.name.size());
    }
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        dir_node& dir = tree.dirs[d];
        dir.own_iso = iso_record_for(dir_id_of(dir.name, level_3), dir.name.size());
        note_child(tree.dirs[dir.parent], dir.own_iso, dir.name.size());
    }
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        dir_node& dir = tree.dirs[d];
        const dir_node& parent = tree.dirs[dir.parent];
        dir.cost = 2 * sector_bytes  // the partly used last sector of its extent in either tree
                   + charge(2 * dot_record, dir.longest_iso) +
                   charge(2 * joliet_dot, dir.longest_joliet) +
                   charge(dir.own_iso.length, parent.longest_iso) +
                   charge_piece(dir.own_iso.continuation, parent.longest_continuation) +
                   charge(joliet_record(dir.name.size()), parent.longest_joliet) +
                   path_table_bytes(dir.name, level_3) + (dir.has_continuation ? sector_bytes : 0);
    }
    std::vector<std::uint64_t> own(tree.unit_dirs.size(), 0);
    // Per linked data, the last unit whose cost holds it: a unit pays it once.
    std::vector<std::size_t> paid_by(tree.linked.size(), no_dir);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const dir_node& parent = tree.dirs[file.dir];
        const std::uint64_t parts =
            file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
        const std::uint64_t records =
            charge(file_iso[i].length, parent.longest_iso) +
            charge_piece(file_iso[i].continuation, parent.longest_continuation) +
            charge(joliet_record(file.name.size()), parent.longest_joliet);
        const bool paid = file.data != no_dir && paid_by[file.data] == file.unit;
        if (file.data != no_dir) paid_by[file.data] = file.unit;
        if (!paid) own[file.unit] = add_saturating(own[file.unit], whole_sectors(file.size));
        own[file.unit] = add_saturating(own[file.unit], parts * records);
    }
    return own;
}

}  // namespace iso_bounds
