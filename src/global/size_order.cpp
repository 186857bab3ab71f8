// A stable radix sort, least significant byte first: one pass counts every byte of every size,
// then each byte that differs among the sizes moves the units once, into a second list.
#include "global/size_order.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Below this many units a comparison sort is quicker than the passes' counting.
constexpr std::size_t radix_sort_units = 4096;
constexpr std::size_t size_bytes = 8;
constexpr std::size_t byte_values = 256;

// The byte of a size that a pass sorts on, reversed so that larger sizes come first.
std::size_t reversed_byte(std::uint64_t size, std::size_t byte) {
    return byte_values - 1 - static_cast<std::size_t>((size >> (8 * byte)) & (byte_values - 1));
}

}  // namespace

void sort_largest_first(std::vector<sized_unit>& units) {
    if (units.size() < radix_sort_units) {
        std::sort(units.begin(), units.end(), [](const sized_unit& a, const sized_unit& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        return;
    }
    std::vector<std::array<std::size_t, byte_values>> counts(size_bytes);
    for (auto& c : counts) c.fill(0);
    for (const sized_unit& u : units) {
        for (std::size_t byte = 0; byte < size_bytes; ++byte)
            ++counts[byte][reversed_byte(u.first, byte)];
    }
    std::vector<sized_unit> moved(units.size());
    for (std::size_t byte = 0; byte < size_bytes; ++byte) {
        std::array<std::size_t, byte_values>& start = counts[byte];
        // A byte every size has alike orders nothing.
        if (std::find(start.begin(), start.end(), units.size()) != start.end()) continue;
        std::size_t at = 0;
        for (std::size_t& c : start) at += std::exchange(c, at);
        for (const sized_unit& u : units) moved[start[reversed_byte(u.first, byte)]++] = u;
        units.swap(moved);
    }
}
