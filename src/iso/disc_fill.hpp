// The sequential fill with each shared directory paid once on every medium that needs it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"
#include "iso/iso_costs.hpp"

struct disc_fill {
    // Per unit: what it adds to the medium the fill puts it on (its own space and the shared
    // directories no earlier unit there needs). The plain sequential fill over these sizes puts
    // every unit where this fill did, so the layout's free space is each image's.
    std::vector<std::uint64_t> sizes;
    std::size_t media = 0;
    std::size_t too_big = static_cast<std::size_t>(-1);  // a unit no empty medium holds, if any
};

// Fills media of the given capacity in order (unit numbers): a unit that does not fit the open
// medium opens the next.
disc_fill fill_discs(const std::vector<std::uint64_t>& order, const iso_costs& costs,
                     const media_capacity& capacity);
