// The units' one sorting, largest first with ties by position: a radix sort over the bytes of
// the sizes, linear in the units, on the cores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts units given in rising position order by size, largest first, with sizes[k] the size of
// the unit at positions[k] before and after; units of one size keep their order, so ties go by
// position. On up to workers threads; the order is the same on any.
void sort_largest_first(std::vector<std::uint64_t>& sizes, std::vector<std::size_t>& positions,
                        unsigned workers = 1);

// The units of the size list all: the nonzero ones sorted as above into sizes and positions, the
// positions of the zero sizes, rising, into zeros.
void split_largest_first(const std::vector<std::uint64_t>& all, unsigned workers,
                         std::vector<std::uint64_t>& sizes, std::vector<std::size_t>& positions,
                         std::vector<std::size_t>& zeros);
