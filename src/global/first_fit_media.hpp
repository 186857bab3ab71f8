// First-fit over units taken largest first: the medium each unit goes to, without a search over
// the media for each unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"

// The medium of each unit (medium 0 is the first, of capacity.first bytes), and what each medium
// has left.
struct first_fit_media {
    std::vector<std::size_t> medium_of;
    std::vector<std::uint64_t> left;
};

// First-fit over unit_sizes in that order, which must not increase; each size is above 0 and at
// most capacity.others. Medium 0 exists from the start, even if nothing fits it.
first_fit_media first_fit_media_of(const std::vector<std::uint64_t>& unit_sizes,
                                   const media_capacity& capacity);
