// The media of ISO images, settled: the sequential fill with each shared directory paid once on
// every medium that needs it and units of one place kept on different media, or media given as
// they are, each measured on the same costs.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "iso/iso_costs.hpp"
#include "iso/place_check.hpp"

struct disc_fill {
    std::vector<std::uint64_t> order;       // the units, medium by medium
    std::vector<std::size_t> medium_begin;  // per medium, where its units begin in order
    // Per unit: what it adds to its medium (its own space and the shared directories no earlier
    // unit there needs).
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint64_t> media_free;  // per medium, what the units leave of its capacity
    std::size_t too_big = static_cast<std::size_t>(-1);  // a unit no empty medium holds, if any
    bool fits = true;  // every medium holds its units (media given as they are may not)

    std::size_t media() const { return medium_begin.size(); }
    std::uint64_t last_free() const { return media_free.empty() ? 0 : media_free.back(); }
};

// Fills media of the given capacity in order (unit numbers): a unit that does not fit the open
// medium opens the next. A unit whose place is taken on the open medium waits and is laid on the
// first later medium where it fits without a clash; when no later unit opens one for it, the
// fill opens it.
disc_fill fill_discs(const std::vector<std::uint64_t>& order, const iso_costs& costs,
                     const unit_places& places, const media_capacity& capacity);

// Whether no two units of one place share a medium of the fill.
bool keeps_places_apart(const disc_fill& fill, const unit_places& places);

// The fill with each unit whose shared data (a hard link's, a link's target) an earlier medium
// holds moved onto that medium where it fits there without a clash: the data is then stored once,
// and a medium left empty is dropped. The fill as it is when nothing moves.
disc_fill gather_shared_data(const disc_fill& fill, const iso_costs& costs,
                             const unit_places& places, const media_capacity& capacity);

// The media as they are given (unit numbers, medium by medium), measured on the same costs;
// fits tells whether every medium holds its units.
disc_fill measure_media(const std::vector<std::vector<std::uint64_t>>& media,
                        const iso_costs& costs, const media_capacity& capacity);
