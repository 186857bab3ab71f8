// The saturating sum of byte counts: a total that would pass 64 bits stays at the largest value.
#pragma once

#include <cstdint>
#include <limits>

// A total stops here rather than wrap around: such a unit is larger than any medium.
constexpr std::uint64_t saturated_size = std::numeric_limits<std::uint64_t>::max();
// a + b, or saturated_size when the sum does not fit.
inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return a > saturated_size - b ? saturated_size : a + b;
}
