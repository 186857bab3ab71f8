// The costs of units and shared folders in an image, from the bounded image tree.
#include "iso/iso_costs.hpp"

#include <algorithm>

#include "base/saturating_sum.hpp"
#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "iso/bound_tree.hpp"
#include "iso/file_runs.hpp"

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

// The records of an image tree: each directory's own, the first file's of each unit, and each
// directory's entries.
struct image_records {
    std::vector<iso_extent_bytes> children, own_record;
    std::vector<std::size_t> folder;  // per directory, its folder number when shared
};

// A file's records in its directory's extents.
iso_extent_bytes file_record(const file_node& file) {
    const std::uint64_t parts =
        file.size > single_extent_limit ? ceil_div(file.size, part_limit) : 1;
    const iso_record iso = iso_record_for(file.iso_id, file.name.size());
    return {parts * iso.length, parts * joliet_record(file.name.size()), parts * iso.continuation};
}

// A file's data: in its unit's own space, once per unit for data several of its names lead
// to, or apart as shared data when names in several units lead to it.
class data_costs {
  public:
    data_costs(const image_tree& tree, iso_costs& costs)
        : tree_(tree),
          costs_(costs),
          shared_of_(tree.linked.size(), no_data),
          paid_by_(tree.linked.size(), no_data) {}

    // Files come unit by unit, in unit order; every unit's list is closed before the next's.
    void add(const file_node& file) {
        close(file.unit);
        std::uint64_t& own = costs_.own[file.unit];
        if (file.data == no_data) {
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
        if (shared_of_[file.data] == no_data) {
            shared_of_[file.data] = static_cast<std::uint32_t>(costs_.shared_data.size());
            costs_.shared_data.push_back(data.bytes);
        }
        costs_.unit_data.items.push_back(shared_of_[file.data]);
    }
    // Closes the lists of the units before unit.
    void close(std::size_t unit) {
        while (costs_.unit_data.start.size() <= unit) costs_.unit_data.close_unit();
    }

  private:
    const image_tree& tree_;
    iso_costs& costs_;
    std::vector<std::uint32_t> shared_of_;  // per linked data, its shared number when shared
    std::vector<std::uint32_t> paid_by_;    // per linked data, the last unit that holds it
};

// The records of every directory's files, and each unit's data (on its own, without linked data:
// the runs side by side).
void measure_files(const image_tree& tree, std::size_t unit_count, image_records& r,
                   iso_costs& costs) {
    costs.own.assign(unit_count, 0);
    const file_runs runs = unit_runs(tree, false);
    dir_parts<iso_extent_bytes> parts(runs);
    const bool linked = !tree.linked.empty();
    for_file_runs(runs, [&](std::size_t first, std::size_t last, std::size_t k) {
        for (std::size_t i = first; i < last; ++i) {
            const file_node& file = tree.files[i];
            add_bytes(parts.at(k, file.dir), file_record(file));
            if (!linked) {
                costs.own[file.unit] =
                    add_saturating(costs.own[file.unit], whole_sectors(file.size));
            }
        }
    });
    for (const auto& run : parts.of_run) {
        for (const auto& [d, bytes] : run) add_bytes(r.children[d], bytes);
    }
    if (!linked) {
        costs.unit_data.start.assign(unit_count + 1, 0);  // no unit holds shared data
        return;
    }
    data_costs data(tree, costs);
    for (const file_node& file : tree.files) data.add(file);
    data.close(unit_count);
}

image_records measure_records(const image_tree& tree, std::size_t unit_count, iso_costs& costs) {
    image_records r;
    r.children.resize(tree.dirs.size());
    r.own_record.resize(tree.dirs.size());
    measure_files(tree, unit_count, r, costs);
    for (std::size_t d = 1; d < tree.dirs.size(); ++d) {
        const dir_node& dir = tree.dirs[d];
        r.own_record[d] = {dir.own_iso.length, joliet_record(dir.name.size()),
                           dir.own_iso.continuation};
        add_bytes(r.children[dir.parent], r.own_record[d]);
    }
    return r;
}

unit_record_bytes compact(const iso_extent_bytes& record) {
    return {static_cast<std::uint32_t>(record.iso), static_cast<std::uint32_t>(record.joliet),
            static_cast<std::uint32_t>(record.continuation)};
}

bool is_shared(const image_tree& tree, std::size_t d) {
    return d == 0 || tree.dirs[d].unit_count >= 2;
}

// A unit's directories (own ones priced whole, shared ones listed from its place in
// costs.unit_folders), its top record and folder; first_file is its first file, or none.
void cost_unit(const image_tree& tree, const image_records& r, bool level_3, std::size_t u,
               const file_node* first_file, iso_costs& costs) {
    std::uint32_t* listed = costs.unit_folders.items.data() + costs.unit_folders.start[u];
    for (const std::size_t d : tree.unit_dirs(u)) {
        if (is_shared(tree, d)) {
            *listed++ = static_cast<std::uint32_t>(r.folder[d]);
        } else {
            const iso_folder own = folder_of(tree.dirs[d], level_3, false);
            costs.own[u] = add_saturating(costs.own[u], folder_image_cost(own, r.children[d]));
        }
    }
    // The unit's top record: a file in a shared directory, or the highest directory that only
    // this unit needs.
    const dir_range dirs = tree.unit_dirs(u);
    std::size_t d = first_file != nullptr ? first_file->dir : dirs.empty() ? no_dir : *dirs.first;
    if (d == no_dir) return;
    if (is_shared(tree, d)) {
        costs.unit_record[u] =
            first_file != nullptr ? compact(file_record(*first_file)) : unit_record_bytes{};
    } else {
        while (!is_shared(tree, tree.dirs[d].parent)) d = tree.dirs[d].parent;
        costs.unit_record[u] = compact(r.own_record[d]);
        d = tree.dirs[d].parent;
    }
    costs.unit_parent[u] = static_cast<std::uint32_t>(r.folder[d]);
}

// Fewer units than this are costed on one thread.
constexpr std::size_t units_per_run = std::size_t{1} << 16;

// Every unit costed, runs of units side by side: first each unit's shared folders counted, so
// each knows where its list begins.
void cost_units(const image_tree& tree, const image_records& r, bool level_3, iso_costs& costs) {
    const std::size_t units = tree.unit_count();
    costs.unit_parent.assign(units, no_folder);
    costs.unit_record.resize(units);
    const std::size_t per_run = std::max(units_per_run, ceil_div(units, usable_cores()));
    const std::size_t runs = std::max<std::size_t>(1, ceil_div(units, per_run));
    const auto each_run = [&](const auto& job) {
        run_side_by_side(runs, std::min<std::size_t>(runs, usable_cores()), [&](std::size_t k) {
            job(k * per_run, std::min(units, (k + 1) * per_run));
        });
    };
    std::vector<std::uint32_t>& start = costs.unit_folders.start;
    start.assign(units + 1, 0);
    each_run([&](std::size_t first, std::size_t last) {
        for (std::size_t u = first; u < last; ++u) {
            const dir_range dirs = tree.unit_dirs(u);
            start[u + 1] = static_cast<std::uint32_t>(std::count_if(
                dirs.begin(), dirs.end(), [&](std::uint32_t d) { return is_shared(tree, d); }));
        }
    });
    for (std::size_t u = 0; u < units; ++u) start[u + 1] += start[u];
    costs.unit_folders.items.resize(start[units]);
    each_run([&](std::size_t first, std::size_t last) {
        // The files come unit by unit: each unit's first one is where the one before ends.
        std::size_t file = static_cast<std::size_t>(
            std::lower_bound(tree.files.begin(), tree.files.end(), first,
                             [](const file_node& f, std::size_t u) { return f.unit < u; }) -
            tree.files.begin());
        for (std::size_t u = first; u < last; ++u) {
            while (file < tree.files.size() && tree.files[file].unit < u) ++file;
            const bool has_file = file < tree.files.size() && tree.files[file].unit == u;
            cost_unit(tree, r, level_3, u, has_file ? &tree.files[file] : nullptr, costs);
        }
    });
}

}  // namespace

iso_costs measure_iso_costs(const image_tree& tree, bool level_3) {
    iso_costs costs;
    costs.needs_level_3 = level_3;
    const std::size_t units = tree.unit_count();
    image_records records = measure_records(tree, units, costs);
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
    cost_units(tree, records, costs.needs_level_3, costs);
    return costs;
}

iso_costs measure_iso_costs(const std::vector<SourceItem>& units, const disc_contents& contents) {
    image_tree tree = collect_tree(units, contents);
    bool level_3 = false;
    price_tree(tree, level_3);  // the directories' longest records and own records
    return measure_iso_costs(tree, level_3);
}

void release_fill_costs(iso_costs& costs) {
    const bool level_3 = costs.needs_level_3;
    costs = iso_costs{};
    costs.needs_level_3 = level_3;
}
