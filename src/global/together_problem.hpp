// What --together works on: units with their sizes and folders, the media's capacity and the media
// count to keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"

struct together_problem {
    const std::vector<std::uint64_t>& sizes;    // per unit, each <= capacity.others
    const std::vector<std::size_t>& folder_of;  // per unit, its folder's number, below folders
    std::size_t folders = 0;
    media_capacity capacity;
    std::uint64_t media = 0;  // the media a packing may use
};
