// Per-unit upper bounds of an ISO 9660 + Joliet + Rock Ridge image as xorriso and genisoimage
// build it, with the shared directories charged, kept in a reserve or shared out.
#include "iso/iso_size.hpp"

#include <algorithm>

#include "base/saturating_sum.hpp"
#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "fit/fit_arithmetic.hpp"
#include "iso/bound_tree.hpp"

namespace {

using namespace iso_format;
using namespace iso_bounds;

// Sectors a medium loses whatever it holds: system area 16, three volume descriptors, one
// spare sector genisoimage leaves, four path tables of at most two sectors beyond their entries
// (genisoimage rounds generously), root directory slack in both trees, two sectors for the
// root's continuation area (the Rock Ridge ER entry), 150 sectors of default padding, and eight
// sectors for xorriso's alignment of the file data.
constexpr std::uint64_t path_tables = 4;
constexpr std::uint64_t fixed_sectors = 16 + 3 + 1 + path_tables * 2 + 2 + 2 + 150 + 8;

// A directory needed by more units than this is kept in the reserve rather than charged to
// each of them: with three or more units, charging could count it on one medium for every unit
// there, the reserve counts it once on every medium.
constexpr std::size_t charged_units = 2;

// Fewer units than this are sized on one thread.
constexpr std::size_t units_per_run = std::size_t{1} << 16;

enum class share_kind { charged, reserved, amortized };

// The largest sum of amortized directories that the units of one batch need: a window of
// MAX_BATCH_FILES units slid over the collection order, each directory counted while any unit
// of the window needs it (one step per unit entering and leaving, not per batch).
std::uint64_t worst_batch_cost(const image_tree& tree, const std::vector<share_kind>& kind,
                               std::size_t unit_count) {
    std::vector<std::uint32_t> needing(tree.dirs.size(), 0);  // units of the window needing it
    std::uint64_t batch = 0, worst_batch = 0;
    const auto enter = [&](std::size_t u) {
        for (const std::size_t d : tree.unit_dirs(u)) {
            if (kind[d] == share_kind::amortized && needing[d]++ == 0) batch += tree.dirs[d].cost;
        }
    };
    const auto leave = [&](std::size_t u) {
        for (const std::size_t d : tree.unit_dirs(u)) {
            if (kind[d] == share_kind::amortized && --needing[d] == 0) batch -= tree.dirs[d].cost;
        }
    };
    // A window cut short by the end holds no more than the full one before it.
    const std::size_t width = std::min<std::size_t>(unit_count, MAX_BATCH_FILES);
    for (std::size_t u = 0; u < width; ++u) enter(u);
    worst_batch = batch;
    for (std::size_t u = width; u < unit_count; ++u) {
        leave(u - width);
        enter(u);
        worst_batch = std::max(worst_batch, batch);
    }
    return worst_batch;
}

// How each directory is paid, and the reserve. With placement batched, a directory whose units
// are consecutive in collection order is shared out among them (each pays its part, rounded
// up). A medium then holds a run of units in collection order whose two ends may be shuffled
// within one batch, so only directories of the units within a batch of either end can be
// present without all their units: the reserve covers the largest such sum, twice.
std::vector<share_kind> share_directories(const image_tree& tree, std::size_t unit_count,
                                          iso_placement placement, iso_sizing& sizing) {
    std::vector<share_kind> kind(tree.dirs.size(), share_kind::charged);
    std::vector<std::size_t> first(tree.dirs.size(), unit_count), last(tree.dirs.size(), 0);
    for (std::size_t u = 0; u < unit_count; ++u) {
        for (const std::size_t d : tree.unit_dirs(u)) {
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
    sizing.directory_reserve += 2 * worst_batch_cost(tree, kind, unit_count);
    return kind;
}

// The sizes of a priced tree's units, whose files' own costs are own.
iso_sizing size_units_on(const image_tree& tree, const std::vector<std::uint64_t>& own,
                         std::vector<SourceItem>& units, bool share, iso_placement placement) {
    iso_sizing sizing;
    const std::vector<share_kind> kind =
        share ? share_directories(tree, units.size(), placement, sizing)
              : std::vector<share_kind>(tree.dirs.size(), share_kind::charged);
    const std::size_t per_run = std::max(units_per_run, ceil_div(units.size(), usable_cores()));
    const std::size_t runs = std::max<std::size_t>(1, ceil_div(units.size(), per_run));
    run_side_by_side(runs, std::min<std::size_t>(runs, usable_cores()), [&](std::size_t k) {
        for (std::size_t u = k * per_run; u < std::min(units.size(), (k + 1) * per_run); ++u) {
            std::uint64_t size = own[u];
            for (const std::size_t d : tree.unit_dirs(u)) {
                const dir_node& dir = tree.dirs[d];
                if (kind[d] == share_kind::charged) size = add_saturating(size, dir.cost);
                if (kind[d] == share_kind::amortized) {
                    size = add_saturating(size, ceil_div(dir.cost, dir.unit_count));
                }
            }
            units[u].size = size;
        }
    });
    return sizing;
}

iso_sizing size_units(std::vector<SourceItem>& units, const disc_contents& contents, bool share,
                      iso_placement placement) {
    image_tree tree = collect_tree(units, contents);
    bool level_3 = false;
    const std::vector<std::uint64_t> own = price_tree(tree, level_3);
    iso_sizing sizing = size_units_on(tree, own, units, share, placement);
    sizing.needs_level_3 = level_3;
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

iso_sizing apply_iso_sizes(std::vector<SourceItem>& units, const disc_contents& contents,
                           iso_placement placement, iso_costs& costs) {
    image_tree tree = collect_tree(units, contents);
    bool level_3 = false;
    const std::vector<std::uint64_t> own = price_tree(tree, level_3);
    // The fill's costs and the units' sizes read the priced tree alone: side by side.
    iso_sizing sizing;
    run_side_by_side(2, 2, [&](std::size_t k) {
        if (k == 0) {
            costs = measure_iso_costs(tree, level_3);
        } else {
            sizing = size_units_on(tree, own, units, true, placement);
        }
    });
    sizing.needs_level_3 = level_3;
    return sizing;
}

std::uint64_t iso_capacity(std::uint64_t capacity) {
    const std::uint64_t overhead =
        fixed_sectors * sector_bytes + charge(root_dot_record + dot_record, max_record) +
        charge(2 * joliet_dot, max_record) + path_tables * root_path_entry;
    return capacity > overhead ? capacity - overhead : 0;
}

std::uint64_t iso_capacity(std::uint64_t capacity, const iso_sizing& sizing) {
    const std::uint64_t image = iso_capacity(capacity);
    return image > sizing.directory_reserve ? image - sizing.directory_reserve : 0;
}
