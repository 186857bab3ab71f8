// The bounded image tree: collected from the units' contents, its 8.3 identifiers (longer where
// two names of a folder agree) and the costs of its directories.
#include "iso/bound_tree.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "base/saturating_sum.hpp"
#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "iso/file_runs.hpp"
#include "scan/memory_ahead.hpp"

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
        // The files of a folder mostly come one after another: the folder asked last is kept.
        if (node == last_node_) return last_dir_;
        last_node_ = node;
        last_dir_ = find(node);
        return last_dir_;
    }

  private:
    std::size_t find(std::size_t node) {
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

    image_tree& tree_;
    const disc_contents& contents_;
    std::unordered_map<std::size_t, std::size_t> index_;  // folder node -> directory
    std::vector<std::size_t> missing_;
    std::size_t last_node_ = no_dir, last_dir_ = 0;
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
    // Every file node below a unit becomes a file of the tree, at most: room made once, as a
    // vector that doubles would for a while hold half as much again.
    tree.files.reserve(static_cast<std::size_t>(
        std::count_if(contents.nodes.begin(), contents.nodes.end(),
                      [](const disc_node& node) { return !node.is_folder && node.owned(); })));
    // Its pages faulted in by the helper, ahead of this thread's writes.
    populate_ahead(tree.files.data(), tree.files.capacity() * sizeof(file_node));
    dir_numbers dirs(tree, contents);
    // Only a unit written file by file asks which of its folders hold files.
    const bool all_whole =
        std::find(contents.whole.begin(), contents.whole.end(), false) == contents.whole.end();
    const std::vector<bool> has_file =
        all_whole ? std::vector<bool>() : folders_with_files(contents);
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

// A file's 8.3 keys: one per reading of its name (the first dot and the last), the second only
// where it is another key.
std::size_t file_keys(const file_node& file, std::uint64_t key[2]) {
    const std::size_t first = file.name.find('.'), last = file.name.rfind('.');
    key[0] = level_1_key(file.dir, file.name, first);
    if (last == first) return 1;
    key[1] = level_1_key(file.dir, file.name, last);
    return key[1] != key[0] ? 2 : 1;
}

// The keys are sorted in parts by their top bits, each part on its own: no merge of the parts.
constexpr unsigned key_part_bits = 4;

// The keys that two or more files have, in increasing order: each run's keys go to the part of
// their top bits, and each part is sorted apart, side by side.
std::vector<std::uint64_t> shared_keys(std::vector<std::vector<std::uint64_t>>& run_keys,
                                       std::size_t parts) {
    const std::size_t runs = run_keys.size() / parts;
    std::vector<std::vector<std::uint64_t>> shared_in(parts);
    run_side_by_side(parts, std::min<std::size_t>(parts, usable_cores()), [&](std::size_t p) {
        std::size_t count = 0;
        for (std::size_t k = 0; k < runs; ++k) count += run_keys[k * parts + p].size();
        std::vector<std::uint64_t> keys;
        keys.reserve(count);
        for (std::size_t k = 0; k < runs; ++k) {
            std::vector<std::uint64_t>& part = run_keys[k * parts + p];
            keys.insert(keys.end(), part.begin(), part.end());
            part = std::vector<std::uint64_t>();
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t k = 1; k < keys.size(); ++k) {
            if (keys[k] == keys[k - 1] &&
                (shared_in[p].empty() || shared_in[p].back() != keys[k])) {
                shared_in[p].push_back(keys[k]);
            }
        }
    });
    std::vector<std::uint64_t> shared;
    for (const std::vector<std::uint64_t>& part : shared_in) {
        shared.insert(shared.end(), part.begin(), part.end());
    }
    return shared;
}

// Fills every file's identifier length: counted at the full length where two files of a folder
// agree in either reading of their 8.3 names. The keys are made on several cores, each run's
// sorted into parts by their top bits, and each part sorted on its own core.
void set_file_ids(image_tree& tree, bool level_3) {
    const file_runs runs = unit_runs(tree, false);
    const std::size_t parts = level_3 ? 0 : runs.count() > 1 ? std::size_t{1} << key_part_bits : 1;
    std::vector<std::vector<std::uint64_t>> run_keys(runs.count() * parts);
    for_file_runs(runs, [&](std::size_t first, std::size_t last, std::size_t k) {
        std::uint64_t key[2];
        for (std::size_t i = first; i < last; ++i) {
            file_node& file = tree.files[i];
            file.iso_id = static_cast<std::uint32_t>(file_id_of(file.name, level_3));
            if (level_3) continue;
            for (std::size_t n = file_keys(file, key), j = 0; j < n; ++j) {
                const std::size_t part = parts == 1 ? 0 : key[j] >> (64 - key_part_bits);
                run_keys[k * parts + part].push_back(key[j]);
            }
        }
    });
    if (level_3) return;
    // A key of two files: they may be named alike. Few trees have any.
    const std::vector<std::uint64_t> shared = shared_keys(run_keys, parts);
    if (shared.empty()) return;
    for_file_runs(runs, [&](std::size_t first, std::size_t last, std::size_t) {
        std::uint64_t key[2];
        for (std::size_t i = first; i < last; ++i) {
            file_node& file = tree.files[i];
            for (std::size_t n = file_keys(file, key), j = 0; j < n; ++j) {
                if (std::binary_search(shared.begin(), shared.end(), key[j])) {
                    file.iso_id = level_1_file_id;
                }
            }
        }
    });
}

// A child's record in its parent: the parent's longest records grow to hold it.
void note_child(dir_node& parent, const iso_record& iso, std::uint64_t name_bytes) {
    parent.longest_iso = std::max(parent.longest_iso, iso.length);
    parent.longest_joliet = std::max(parent.longest_joliet, joliet_record(name_bytes));
    parent.has_continuation = parent.has_continuation || iso.continuation > 0;
    parent.longest_continuation = std::max(parent.longest_continuation, iso.continuation);
}

// The longest records of a stretch of one directory's files.
struct longest_records {
    std::uint64_t iso = 0, joliet = 0, continuation = 0;
    bool has_continuation = false;
};

// Every directory's longest records grown to hold its files' (as note_child would), the runs
// side by side.
void note_files(image_tree& tree, const file_runs& runs) {
    dir_parts<longest_records> parts(runs);
    for_file_runs(runs, [&](std::size_t first, std::size_t last, std::size_t k) {
        for (std::size_t i = first; i < last; ++i) {
            const file_node& file = tree.files[i];
            const iso_record iso = iso_record_for(file.iso_id, file.name.size());
            longest_records& longest = parts.at(k, file.dir);
            longest.iso = std::max(longest.iso, iso.length);
            longest.joliet = std::max(longest.joliet, joliet_record(file.name.size()));
            longest.has_continuation = longest.has_continuation || iso.continuation > 0;
            longest.continuation = std::max(longest.continuation, iso.continuation);
        }
    });
    for (const auto& run : parts.of_run) {
        for (const auto& [d, longest] : run) {
            dir_node& dir = tree.dirs[d];
            dir.longest_iso = std::max(dir.longest_iso, longest.iso);
            dir.longest_joliet = std::max(dir.longest_joliet, longest.joliet);
            dir.has_continuation = dir.has_continuation || longest.has_continuation;
            dir.longest_continuation = std::max(dir.longest_continuation, longest.continuation);
        }
    }
}

// Each unit's files' cost: their data and their records charged by their directory's longest.
// Data several names lead to is paid once per unit, a mark that goes from unit to unit: such a
// tree is charged in one run.
std::vector<std::uint64_t> charge_files(const image_tree& tree, const file_runs& runs) {
    std::vector<std::uint64_t> own(tree.unit_count(), 0);
    // Per linked data, the last unit whose cost holds it: a unit pays it once.
    std::vector<std::uint32_t> paid_by(tree.linked.size(), no_data);
    const file_runs charged = tree.linked.empty() ? runs : unit_runs(tree, true);
    for_file_runs(charged, [&](std::size_t first, std::size_t last, std::size_t) {
        for (std::size_t i = first; i < last; ++i) {
            const file_node& file = tree.files[i];
            const dir_node& parent = tree.dirs[file.dir];
            const std::uint64_t parts =
                file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
            const iso_record iso = iso_record_for(file.iso_id, file.name.size());
            const std::uint64_t records =
                charge(iso.length, parent.longest_iso) +
                charge_piece(iso.continuation, parent.longest_continuation) +
                charge(joliet_record(file.name.size()), parent.longest_joliet);
            const bool paid = file.data != no_data && paid_by[file.data] == file.unit;
            if (file.data != no_data) paid_by[file.data] = file.unit;
            if (!paid) own[file.unit] = add_saturating(own[file.unit], whole_sectors(file.size));
            own[file.unit] = add_saturating(own[file.unit], parts * records);
        }
    });
    return own;
}

}  // namespace

std::vector<std::uint64_t> price_tree(image_tree& tree, bool& level_3) {
    level_3 = std::any_of(tree.files.begin(), tree.files.end(),
                          [](const file_node& f) { return f.size > single_extent_limit; });
    set_file_ids(tree, level_3);
    tree.dirs[0].longest_iso = root_dot_record;

    // A file's record is made again where it is charged: cheaper than keeping one per file.
    const file_runs runs = unit_runs(tree, false);
    note_files(tree, runs);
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
    return charge_files(tree, runs);
}

}  // namespace iso_bounds
