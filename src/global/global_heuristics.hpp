// Quick packings to start from: first-fit and best-fit decreasing, the first medium sized apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "global/packing.hpp"

// units: positions in sizes of the nonzero units to pack, each size <= media_free. Units go in
// order of non-increasing size (ties by position); medium 1 exists from the start.
packing first_fit_decreasing(const std::vector<std::size_t>& units,
                             const std::vector<std::uint64_t>& sizes, const packing_shape& shape);
packing best_fit_decreasing(const std::vector<std::size_t>& units,
                            const std::vector<std::uint64_t>& sizes, const packing_shape& shape);
