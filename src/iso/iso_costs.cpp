// The costs of units and shared folders in an image, from the bounded image tree.
#include "iso/iso_costs.hpp"

#include "base/saturating_sum.hpp"
#include "iso/bound_tree.hpp"

using namespace iso_format;
using namespace iso_bounds;

std::uint64_t folder_image_cost(const iso_folder& folder, const iso_extent_bytes& children) {
    // Every sector of an extent but the last wastes at most its longest record (see charge), so
    // k sectors hold at least (k - 1) (sector - longest) + 1 bytes.
    const auto sectors = [](std::uint64_t bytes, std::uint64_t longest) -> std::uint64_t {
        return bytes == 0 ? 0 : 1 + (bytes - 1) / (sector_bytes - longest);
    };
    const std::uint64_t dots = folder.root ? root_dot_record + dot_record : 2 * dot_record;
    const std::uint64_t all =
        sectors(dots + children.iso, folder.longest_iso) +
        sectors(2 * joliet_dot + children.joliet, folder.longest_joliet) +
        sectors(children.continuation, continuation_waste(folder.longest_continuation));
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
    folder.fixed = path_table_bytes(dir.name, level_3);
    return folder;
}

// The records of an image tree: each file's and directory's own, and each directory's entries.
struct image_records {
    std::vector<iso_extent_bytes> children, own_record, file_record;
    std::vector<std::size_t> first_file;  // per unit, its first file (no_dir: none)
    std::vector<std::size_t> folder;      // per directory, its folder number when shared
};

// A file's data: in its unit's own space, once per unit for data several of its names lead
// to, or apart as shared data when names in several units lead to it.
class data_costs {
  public:
    data_costs(const image_tree& tree, iso_costs& costs)
        : tree_(tree),
          costs_(costs),
          shared_of_(tree.linked.size(), no_dir),
          paid_by_(tree.linked.size(), no_dir) {
        costs.unit_data.resize(tree.unit_dirs.size());
    }

    void add(const file_node& file) {
        std::uint64_t& own = costs_.own[file.unit];
        if (file.data == no_dir) {
            own = add_saturating(own, whole_sectors(file.size));
            return;
        }
        if (paid_by_[file.data] == file.unit) return;
        paid_by_[file.data] = file.unit;
        const linked_data& data = tree_.linked[file.data];
        if (data.units < 2) {
            own = add_saturating(own, data.bytes);
            return;
        }
        if (shared_of_[file.data] == no_dir) {
            shared_of_[file.data] = costs_.shared_data.size();
            costs_.shared_data.push_back(data.bytes);
        }
        costs_.unit_data[file.unit].push_back(shared_of_[file.data]);
    }

  private:
    const image_tree& tree_;
    iso_costs& costs_;
    std::vector<std::size_t> shared_of_;  // per linked data, its shared number when shared
    std::vector<std::size_t> paid_by_;    // per linked data, the last unit that holds it
};

image_records measure_records(const image_tree& tree, std::size_t unit_count, iso_costs& costs) {
    image_records r;
    r.children.resize(tree.dirs.size());
    r.own_record.resize(tree.dirs.size());
    r.file_record.resize(tree.files.size());
    r.first_file.assign(unit_count, no_dir);
    costs.own.assign(unit_count, 0);
    data_costs data(tree, costs);
    for (std::size_t i = 0; i < tree.files.size(); ++i) {
        const file_node& file = tree.files[i];
        const std::uint64_t parts =
            file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
        const iso_record iso = iso_record_for(file.iso_id, file.name.size());
        r.file_record[i] = {parts * iso.length, parts * joliet_record(file.name.size()),
                            parts * iso.continuation};
        add_bytes(r.children[file.dir], r.file_record[i]);
        data.add(file);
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
    image_tree tree = collect_tree(units, contents);
    iso_costs costs;
    price_tree(tree, costs.needs_level_3);  // the directories' longest records and own records
    image_records records = measure_records(tree, units.size(), costs);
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
