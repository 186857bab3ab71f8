// Lower bounds on the media count when the first medium may differ in size from the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "base/media_capacity.hpp"

// Every bound takes the nonzero unit sizes, each <= capacity.others, and counts medium 1 even when
// it stays empty. An empty list needs 0 media.

// The volume bound: medium 1 takes at most capacity.first bytes, every further medium
// capacity.others.
std::uint64_t volume_bound(const std::vector<std::uint64_t>& sizes, const media_capacity& capacity);

// Martello and Toth's L2 for media all of one capacity.
std::uint64_t martello_toth_l2(const std::vector<std::uint64_t>& sizes, std::uint64_t capacity);

// L2 with a first medium of another size. A smaller first medium is a full one already holding a
// unit of the difference; a larger one makes every other medium a first-size one holding a unit
// of the difference, tried for m = volume bound, m+1, ... until L2 admits m (at most up to
// upper, a count known to be reachable).
std::uint64_t first_medium_l2(const std::vector<std::uint64_t>& sizes,
                              const media_capacity& capacity, std::uint64_t upper);

// The cardinality bound: for every size s, the units of size >= s, against the most of them that
// fit one medium (the smallest ones together); medium 1 counted with its own size.
std::uint64_t cardinality_bound(const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity);

// The least the last medium can hold with media media (media >= 2): what the media before it
// cannot, at least one unit (an empty last medium would mean one medium fewer), and the smallest
// units that the media before it cannot take by count (no medium holds more units than its
// smallest ones fill). 0 for no units.
std::uint64_t least_last_load(const std::vector<std::uint64_t>& sizes,
                              const media_capacity& capacity, std::uint64_t media);

// The fewest units the last medium can hold with media media (media >= 2): at least one, and
// those the media before it cannot take by count. 0 for no units.
std::size_t least_last_units(const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity, std::uint64_t media);

// The best of volume and L2 (kept as it was before the cardinality bound).
std::uint64_t media_lower_bound(const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity, std::uint64_t upper);

// Which bound gave a media count.
enum class media_bound_source { volume, l2, cardinality, exact_search, relaxation };

struct media_bound {
    std::uint64_t media = 0;
    media_bound_source source = media_bound_source::volume;
};

// The best of every bound above, with the one that gives it (the first in the order volume, L2,
// cardinality when several tie).
media_bound strongest_media_bound(const std::vector<std::uint64_t>& sizes,
                                  const media_capacity& capacity, std::uint64_t upper);

// "the volume bound", "the L2 bound", ...
const char* media_bound_name(media_bound_source s);
