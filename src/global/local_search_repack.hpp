// Large-neighbourhood step for one medium fewer: take the media with the most free space (and a
// few more), and let the exact search pack their units into one medium fewer.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_budget.hpp"

// p must be normalized. On success p holds one medium fewer (not normalized) and true is
// returned; otherwise p is unchanged. The media are chosen by free space, with extra_media more
// drawn by a generator seeded with seed; the exact search may spend step_limit steps.
bool repack_fewer_media(packing& p, const std::vector<std::uint64_t>& sizes,
                        const media_capacity& capacity, search_budget& budget,
                        std::uint64_t step_limit, std::uint64_t seed, std::size_t extra_media);
