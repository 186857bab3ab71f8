// ISO 9660 sizes for the search, then the fill and the exact images of the settled layout.
#include "run_disc_sizes.hpp"

#include <algorithm>
#include <boost/format.hpp>

#include "iso/disc_fill.hpp"
#include "iso/exact_image.hpp"
#include "iso/exact_tree.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// What an image on each medium leaves for the units: the medium less the image's fixed parts.
media_capacity image_capacity(const media_capacity& media) {
    return {iso_capacity(media.first), iso_capacity(media.others)};
}

}  // namespace

iso_costs size_for_discs(const command_line_values& values, std::vector<SourceItem>& units,
                         const disc_contents& contents, run_capacity& capacity) {
    iso_costs costs = measure_iso_costs(units, contents);
    if (values.global) {
        // The global search packs on each unit's share of its shared directories; the fill
        // after it pays each of them once on every medium that needs it.
        for (std::size_t u = 0; u < units.size(); ++u) units[u].size = costs.estimate[u];
        capacity.usable = image_capacity(capacity.media);
    } else {
        const iso_sizing sizing = apply_iso_sizes(units, contents, iso_placement::batched);
        capacity.usable = {iso_capacity(capacity.media.first, sizing),
                           iso_capacity(capacity.media.others, sizing)};
    }
    if (capacity.usable.others == 0) fail_run(L"Media size too small for an ISO 9660 image");
    return costs;
}

iso_costs plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                          const disc_contents& contents, run_capacity& capacity) {
    if (!values.iso) return iso_costs{};
    iso_costs costs = size_for_discs(values, units, contents, capacity);
    if (costs.needs_level_3) {
        console_err() << L"Warning: files of 4 GiB or more need images built with -iso-level 3"
                      << std::endl;
    }
    return costs;
}

void settle_disc_sizes(const command_line_values& values, packed_units& packed,
                       std::vector<SourceItem>& units, run_capacity& capacity,
                       const iso_costs& costs) {
    if (!values.iso) return;
    const media_capacity image = image_capacity(capacity.media);
    std::vector<std::vector<std::uint64_t>> orders{packed.unit_numbers};
    if (values.global) {
        // The collection order keeps each folder's units together: a candidate the search's
        // order must beat once shared directories are paid per medium.
        orders.emplace_back(units.size());
        for (std::uint64_t u = 0; u < units.size(); ++u) orders.back()[u] = u;
    }
    std::size_t best = 0;
    std::vector<disc_fill> fills;
    for (std::size_t k = 0; k < orders.size(); ++k) {
        fills.push_back(fill_discs(orders[k], costs, image));
        if (fills[k].media < fills[best].media) best = k;
    }
    const disc_fill& fill = fills[best];
    if (fill.too_big < units.size()) {
        end_run(1, console_stream::err,
                (boost::wformat(L"File too big for media: %d\t%s") % fill.sizes[fill.too_big] %
                 readable_path(units[fill.too_big].path))
                        .str() +
                    L"\nAborting\n");
    }
    for (std::size_t u = 0; u < units.size(); ++u) units[u].size = fill.sizes[u];
    if (best != 0) {
        packed_units ordered;
        for (const std::uint64_t u : orders[best]) {
            ordered.words.push_back(make_packed_file(u, units[u].size));
            ordered.unit_numbers.push_back(u);
            if (units[u].size > ordered.largest) ordered.largest = units[u].size;
        }
        packed = std::move(ordered);
    }
    capacity.usable = image;
}

void measure_exact_images(const command_line_values& values, const packed_units& packed,
                          const std::vector<SourceItem>& units, const disc_contents& contents,
                          const iso_costs& costs, run_capacity& capacity) {
    if (!values.iso) return;
    const bool utf8 = names_in_utf8();
    const std::vector<medium_layout> media =
        replay_layout(packed.unit_numbers, units, capacity.usable);
    capacity.spaces.clear();
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (media[m].units.empty()) {
            capacity.spaces.push_back({capacity.usable.of(m), media[m].free});
            continue;
        }
        const std::uint64_t medium = capacity.media.of(m);
        const std::uint64_t image =
            exact_image_bytes(medium_tree(contents, media[m].units), utf8, costs.needs_level_3);
        // The fill's bounds keep every image within its medium; a larger figure would be a
        // fault of the exact model, and the layout then shows no free space at all.
        capacity.spaces.push_back({medium, medium - std::min(image, medium)});
    }
}
