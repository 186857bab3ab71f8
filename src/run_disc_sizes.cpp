// ISO 9660 sizes for the search, then the fill and the exact images of the settled layout.
#include "run_disc_sizes.hpp"

#include <malloc.h>

#include <algorithm>
#include <boost/format.hpp>

#include "base/saturating_sum.hpp"
#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "iso/disc_fill.hpp"
#include "iso/exact_image.hpp"
#include "iso/exact_tree.hpp"
#include "iso/place_check.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "run_search.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// Media whose exact images are worked out at once, each on two threads (one per tool): each
// holds its disc tree and its table of names (about 10 MB for 50,000 files) while it runs. With
// the freed memory handed back first, on 1,000,000 files 6 at once keep the run's peak where the
// sizes before them reach (235 MiB, as with 4; 8 gave 240), in 0.96 of the time of 4.
constexpr std::size_t exact_image_threads = 6;

// The memory of the sizes and the fill's costs, freed before the exact images, stays in the
// allocator's heap, where the images' threads (each allocating from an arena of its own) do not
// reuse it: handed back to the system, it is not counted under theirs (on 1,000,000 files the
// run's peak 235 MiB instead of 270).
void give_freed_memory_back() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

// What an image on each medium leaves for the units: the medium less the image's fixed parts.
media_capacity image_capacity(const media_capacity& media) {
    return {iso_capacity(media.first), iso_capacity(media.others)};
}

// Each unit's lines in its disc's index (with the set's files on the discs) go with it.
void add_index_lines(std::vector<SourceItem>& units, iso_costs& costs,
                     const set_file_costs& set_files) {
    if (set_files.per_unit.empty()) return;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::uint64_t lines = set_files.per_unit[u];
        units[u].size = add_saturating(units[u].size, lines);
        costs.own[u] = add_saturating(costs.own[u], lines);
    }
}

}  // namespace

iso_costs size_for_discs(const command_line_values&, std::vector<SourceItem>& units,
                         const disc_contents& contents, run_capacity& capacity) {
    // One size per unit whatever the search: the bounds that hold for any order within a batch
    // of the collection order, with the directories kept back on every medium (and the room of
    // the set's own files); the fill's costs from the same image tree.
    iso_costs costs;
    const iso_sizing sizing = apply_iso_sizes(units, contents, iso_placement::batched, costs);
    const media_capacity media = capacity.for_units();
    capacity.usable = {iso_capacity(media.first, sizing), iso_capacity(media.others, sizing)};
    add_index_lines(units, costs, capacity.set_files);
    if (capacity.usable.others == 0) fail_run(L"Media size too small for an ISO 9660 image");
    return costs;
}

iso_costs plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                          const disc_contents& contents, run_capacity& capacity) {
    if (!values.iso) return iso_costs{};
    iso_costs costs = size_for_discs(values, units, contents, capacity);
    // The images trevisk writes itself choose level 3 where a medium needs it: the warning is
    // for image tools run by hand.
    const bool images_only = !values.images.empty() && values.path_lists.empty();
    if (costs.needs_level_3 && !images_only) {
        console_err() << L"Warning: files of 4 GiB or more need images built with -iso-level 3"
                      << std::endl;
    }
    return costs;
}

namespace {

// Whether fill a is the better plan: fewer media, then more free on the last medium.
bool better_fill(const disc_fill& a, const disc_fill& b) {
    if (a.media() != b.media()) return a.media() < b.media();
    return a.last_free() > b.last_free();
}

// The global search's media as it proved them, each with its units, from its order on the
// search's sizes.
std::vector<std::vector<std::uint64_t>> searched_media(const packed_units& packed,
                                                       const std::vector<SourceItem>& units,
                                                       const media_capacity& capacity) {
    std::vector<std::vector<std::uint64_t>> media;
    for (const medium_layout& medium : replay_layout(packed.unit_numbers, units, capacity)) {
        media.push_back(medium.units);
    }
    return media;
}

// The global search's bound as the written plan bears it out: proven when the plan has as many
// media as the bound, not when a later step needed more; a plan with fewer media than the bound
// (the bound was on the search's sizes, which the images undercut) has the total size's bound.
void bound_written_plan(layout_bound& bound, std::size_t media) {
    if (!bound.from_search) return;
    if (media < bound.lower_bound) {
        bound = layout_bound{};
        return;
    }
    bound.proven_fewest = media == bound.lower_bound;
}

// The plans a run chooses among, named for the verbose line.
enum class plan_kind { searched, refilled, batch };

void say_settled(const layout_bound& bound, std::size_t media, plan_kind kind) {
    std::wostream& out = console_out();
    out << L"ISO images: " << media << (media == 1 ? L" medium" : L" media")
        << (kind == plan_kind::batch ? L" (the batch layout)" : L" (the global layout)")
        << std::endl;
    out << L"media count "
        << (bound.proven_fewest ? std::wstring(L"proven optimal")
            : bound.from_search
                ? L"not proven optimal (lower bound " + std::to_wstring(bound.lower_bound) + L")"
                : std::wstring(L"not proven optimal"))
        << std::endl;
}

// Names of one data on different media brought together where that costs no medium, so each
// stores it once, and the media after them filled again: the best of the plan, the gathered plan
// and the fill of its order.
disc_fill gathered(const disc_fill& plan, const iso_costs& costs, const unit_places& places,
                   const media_capacity& image) {
    if (costs.shared_data.empty()) return plan;
    disc_fill together = gather_shared_data(plan, costs, places, image);
    disc_fill again =
        gather_shared_data(fill_discs(together.order, costs, places, image), costs, places, image);
    if (better_fill(again, together)) together = std::move(again);
    return better_fill(together, plan) ? together : plan;
}

// The candidates of a run: the fill over the search's order; for the global search also its
// media as it proved them (where every image holds its units) and the batch search's plan on
// the same sizes, so a global run never writes more media than a batch run.
std::vector<std::pair<plan_kind, disc_fill>> candidate_plans(const command_line_values& values,
                                                             const packed_units& packed,
                                                             const std::vector<SourceItem>& units,
                                                             const disc_contents& contents,
                                                             const iso_costs& costs,
                                                             const run_capacity& capacity) {
    const media_capacity image = image_capacity(capacity.for_units());
    const unit_places places = measure_places(contents);
    std::vector<std::pair<plan_kind, disc_fill>> plans;
    if (values.global && !values.keep_order) {
        disc_fill searched =
            measure_media(searched_media(packed, units, capacity.usable), costs, image);
        if (searched.fits && keeps_places_apart(searched, places)) {
            plans.emplace_back(plan_kind::searched, std::move(searched));
        }
    }
    const plan_kind refilled =
        values.global && !values.keep_order ? plan_kind::refilled : plan_kind::searched;
    plans.emplace_back(refilled, fill_discs(packed.unit_numbers, costs, places, image));
    if (values.global && !values.keep_order) {
        const std::vector<std::uint64_t> batch =
            batch_search_order(pack_units(units), capacity.usable);
        plans.emplace_back(plan_kind::batch, fill_discs(batch, costs, places, image));
    }
    for (auto& plan : plans) plan.second = gathered(plan.second, costs, places, image);
    return plans;
}

}  // namespace

void settle_disc_sizes(const command_line_values& values, packed_units& packed,
                       std::vector<SourceItem>& units, const disc_contents& contents,
                       const iso_costs& costs, run_capacity& capacity, layout_bound& bound) {
    if (!values.iso) return;
    std::vector<std::pair<plan_kind, disc_fill>> plans =
        candidate_plans(values, packed, units, contents, costs, capacity);
    std::size_t best = 0;
    for (std::size_t k = 1; k < plans.size(); ++k) {
        if (better_fill(plans[k].second, plans[best].second)) best = k;
    }
    const disc_fill& fill = plans[best].second;
    if (fill.too_big < units.size()) {
        end_run(1, console_stream::err,
                (boost::wformat(L"File too big for media: %d\t%s") % fill.sizes[fill.too_big] %
                 readable_path(units[fill.too_big].path))
                        .str() +
                    L"\nAborting\n");
    }
    for (std::size_t u = 0; u < units.size(); ++u) units[u].size = fill.sizes[u];
    packed_units ordered;
    for (const std::uint64_t u : fill.order) {
        ordered.words.push_back(make_packed_file(u, units[u].size));
        ordered.unit_numbers.push_back(u);
        if (units[u].size > ordered.largest) ordered.largest = units[u].size;
    }
    packed = std::move(ordered);
    capacity.usable = image_capacity(capacity.for_units());
    // The settled media, their free space until the exact images replace it.
    capacity.spaces.clear();
    for (std::size_t m = 0; m < fill.media(); ++m) {
        capacity.spaces.push_back(
            medium_space{capacity.media.of(m), fill.media_free[m], fill.medium_begin[m]});
    }
    if (values.global && !values.keep_order) {
        bound_written_plan(bound, fill.media());
        if (values.verbose) say_settled(bound, fill.media(), plans[best].first);
    }
}

void measure_exact_images(const command_line_values& values, const packed_units& packed,
                          const std::vector<SourceItem>& units, const disc_contents& contents,
                          const iso_costs& costs, run_capacity& capacity) {
    if (!values.iso) return;
    give_freed_memory_back();
    const bool utf8 = names_in_utf8();
    const std::vector<medium_layout> media =
        replay_layout(packed.unit_numbers, units, capacity.usable, capacity.spaces);
    // Each medium's image apart: the media are worked out side by side on the usable cores.
    const std::vector<root_file> no_files;
    const auto measure = [&](std::size_t m) {
        medium_space& space = capacity.spaces[m];
        if (media[m].units.empty()) {
            // No list and no image: the medium keeps its whole capacity.
            space.free = space.capacity;
            return;
        }
        const std::vector<root_file>& root_files =
            m < capacity.set_files.root_files.size() ? capacity.set_files.root_files[m] : no_files;
        const std::uint64_t image = exact_image_bytes(
            medium_tree(contents, media[m].units, root_files), utf8, costs.needs_level_3);
        // The fill's bounds keep every image within its medium; a larger figure would be a
        // fault of the exact model, and the layout then shows no free space at all.
        space.free = space.capacity - std::min(image, space.capacity);
    };
    run_side_by_side(media.size(), std::min<std::size_t>(usable_cores(), exact_image_threads),
                     measure);
    give_freed_memory_back();  // the images' trees, for the path lists that come next
}
