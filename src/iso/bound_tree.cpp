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

// Marks dir and its ancestors as needed by unit, the last of all units so far.
void mark_needed(image_tree& tree, std::size_t dir, std::size_t unit) {
    while (dir != 0 && tree.dirs[dir].last_unit != unit) {
        tree.dirs[dir].last_unit = unit;
        ++tree.dirs[dir].unit_count;
        tree.unit_dir_list.push_back(static_cast<std::uint32_t>(dir));
        dir = tree.dirs[dir].parent;
    }
}

// The directories of folder nodes, made on first need with their ancestors.
class dir_numbers {
  public:
    dir_numbers(image_tree& tree, const disc_contents& contents)
        : tree_(tree), contents_(contents) {
        index_.emplace(0, 0);
    }

    std::size_t of(std::size_t node) {
        missing_.clear();
        auto found = index_.find(node);
        for (std::size_t n = node; found == index_.end(); found = index_.find(n)) {
            missing_.push_back(n);
            n = contents_.nodes[n].parent;
        }
        std::size_t dir = found->second;
        for (auto it = missing_.rbegin(); it != missing_.rend(); ++it) {
            dir_node made;
            made.parent = dir;
            made.name = node_name(contents_, *it);
            tree_.dirs.push_back(made);
            dir = tree_.dirs.size() - 1;
            index_.emplace(*it, dir);
        }
        return dir;
    }

  private:
    image_tree& tree_;
    const disc_contents& contents_;
    std::unordered_map<std::size_t, std::size_t> index_;  // folder node -> directory
    std::vector<std::size_t> missing_;
};

// Whether a folder of a unit that is written one line per file holds any file.
std::vector<bool> folders_with_files(const disc_contents& contents) {
    std::vector<bool> has_file(contents.nodes.size(), false);
    for (std::size_t n = contents.nodes.size(); n-- > 1;) {
        const disc_node& node = contents.nodes[n];
        if (node.owned() && (!node.is_folder || has_file[n])) has_file[node.parent] = true;
    }
    return has_file;
}

// Numbers the data that several names lead to, met in node order.
class linked_numbers {
  public:
    explicit linked_numbers(const disc_contents& contents) : linked_(contents.linked) {}

    // The number of node's data (no_data when no other name may lead to it); counts unit as
    // holding it. Nodes come in increasing order.
    std::uint32_t of(std::size_t node, std::uint64_t size, std::size_t unit, image_tree& tree) {
        while (next_ < linked_.size() && linked_[next_].first < node) ++next_;
        if (next_ == linked_.size() || linked_[next_].first != node) return no_data;
        const auto met =
            numbers_.emplace(linked_[next_].second, static_cast<std::uint32_t>(tree.linked.size()));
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
    std::unordered_map<file_identity, std::uint32_t, file_identity_hash> numbers_;
};

}  // namespace

image_tree collect_tree(const std::vector<SourceItem>& units, const disc_contents& contents) {
    image_tree tree;
    tree.dirs.emplace_back();
    tree.unit_dir_start.reserve(units.size() + 1);
    dir_numbers dirs(tree, contents);
    const std::vector<bool> has_file = folders_with_files(contents);
    linked_numbers linked(contents);
    for (std::size_t u = 0; u < units.size(); ++u) {
        tree.unit_dir_start.push_back(static_cast<std::uint32_t>(tree.unit_dir_list.size()));
        const bool whole = contents.whole[u];
        for (std::size_t n = contents.unit_node[u]; n < contents.unit_end[u]; ++n) {
            const disc_node& node = contents.nodes[n];
            if (node.is_folder && !whole && !has_file[n]) continue;
            if (node.is_folder) {
                mark_needed(tree, dirs.of(n), u);
                continue;
            }
            file_node file;
            file.dir = static_cast<std::uint32_t>(dirs.of(node.parent));
            file.unit = static_cast<std::uint32_t>(u);
            file.name = node_name(contents, n);
            file.size = node.size;
            file.data = linked.of(n, node.size, u, tree);
            mark_needed(tree, file.dir, u);
            tree.files.push_back(file);
        }
    }
    tree.unit_dir_start.push_back(static_cast<std::uint32_t>(tree.unit_dir_list.size()));
    return tree;
}

namespace {

// The 8.3 name a file's identifier starts from, reading the extension after the dot at dot, as
// a hash with its directory's number: letters upper case, anything else one "_" (a UTF-8
// sequence is one character), at most 8 of them before the dot and 3 after. Files whose names
// agree there get names the tools make unique, which can be longer; two keys that only share
// their hash make the bound longer, never shorter.
std::uint64_t level_1_key(std::uint32_t dir, std::string_view name, std::size_t dot) {
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a over the directory, then the key
    const auto add = [&hash](unsigned char c) { hash = (hash ^ c) * 0x100000001b3ull; };
    for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(dir >> shift));
    const auto characters = [&](std::string_view part, std::size_t most) {
        std::size_t taken = 0;
        for (const char c : part) {
            const unsigned char byte = static_cast<unsigned char>(c);
            if ((byte & 0xC0) == 0x80) continue;
            if (taken++ == most) break;
            add(byte < 0x80 && std::isalnum(byte) ? static_cast<unsigned char>(std::toupper(byte))
                                                  : '_');
        }
    };
    if (dot == std::string_view::npos || dot == 0) {
        characters(name, level_1_base);
    } else {
        characters(name.substr(0, dot), level_1_base);
        add('.');
        characters(name.substr(dot + 1), level_1_extension);
    }
    return hash;
}

// Fills every file's identifier length: counted at the full length where two files of a folder
// agree in either reading of their 8.3 names.
void set_file_ids(image_tree& tree, bool level_3) {
    for (file_node& file : tree.files) {
        file.iso_id = static_cast<std::uint32_t>(file_id_of(file.name, level_3));
    }
    if (level_3) return;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;  // (key, file)
    keys.reserve(2 * tree.files.size());
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const std::size_t first = file.name.find('.'), last = file.name.rfind('.');
        keys.emplace_back(level_1_key(file.dir, file.name, first), static_cast<std::uint32_t>(i));
        if (last != first) {
            keys.emplace_back(level_1_key(file.dir, file.name, last),
                              static_cast<std::uint32_t>(i));
        }
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 0; k < keys.size();) {
        std::size_t end = k + 1;
        bool several = false;
        for (; end < keys.size() && keys[end].first == keys[k].first; ++end) {
            several = several || keys[end].second != keys[k].second;
        }
        for (; several && k < end; ++k) tree.files[keys[k].second].iso_id = level_1_file_id;
        k = end;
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
    std::vector<std::uint64_t> own(tree.unit_count(), 0);
    // Per linked data, the last unit whose cost holds it: a unit pays it once.
    std::vector<std::uint32_t> paid_by(tree.linked.size(), no_data);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const dir_node& parent = tree.dirs[file.dir];
        const std::uint64_t parts =
            file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
        const std::uint64_t records =
            charge(file_iso[i].length, parent.longest_iso) +
            charge_piece(file_iso[i].continuation, parent.longest_continuation) +
            charge(joliet_record(file.name.size()), parent.longest_joliet);
        const bool paid = file.data != no_data && paid_by[file.data] == file.unit;
        if (file.data != no_data) paid_by[file.data] = file.unit;
        if (!paid) own[file.unit] = add_saturating(own[file.unit], whole_sectors(file.size));
        own[file.unit] = add_saturating(own[file.unit], parts * records);
    }
    return own;
}

}  // namespace iso_bounds
