// Sequential fill over ISO costs: a medium's shared directories are paid by the first of their
// units on it.
#include "iso/disc_fill.hpp"

#include "source_scan.hpp"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

}  // namespace

disc_fill fill_discs(const std::vector<std::uint64_t>& order, const iso_costs& costs,
                     std::uint64_t first_medium_free, std::uint64_t media_free) {
    disc_fill fill;
    fill.sizes.assign(costs.own.size(), 0);
    // Per shared directory, the medium (from 1) it was last paid on.
    std::vector<std::size_t> paid_on(costs.folder_cost.size(), 0);
    const auto added = [&](std::uint64_t unit, std::size_t medium) {
        std::uint64_t size = costs.own[unit];
        for (const std::size_t f : costs.unit_folders[unit]) {
            if (paid_on[f] != medium) size = add_saturating(size, costs.folder_cost[f]);
        }
        return size;
    };
    std::size_t medium = 1;
    std::uint64_t free = first_medium_free;
    for (const std::uint64_t unit : order) {
        std::uint64_t size = added(unit, medium);
        if (size > free) {
            ++medium;
            free = media_free;
            size = added(unit, medium);
            if (size > free && fill.too_big == none) fill.too_big = unit;
        }
        for (const std::size_t f : costs.unit_folders[unit]) paid_on[f] = medium;
        fill.sizes[unit] = size;
        free -= std::min(size, free);
    }
    fill.media = order.empty() ? 0 : medium;
    return fill;
}
