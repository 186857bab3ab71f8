// The units' one sorting, largest first with ties by position: a radix sort over the bytes of
// the sizes, linear in the units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A unit as its size and its position in the size list.
using sized_unit = std::pair<std::uint64_t, std::size_t>;

// Sorts units given in rising position order by size, largest first; units of one size keep
// their order, so ties go by position.
void sort_largest_first(std::vector<sized_unit>& units);
