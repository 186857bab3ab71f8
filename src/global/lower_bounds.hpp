// Lower bounds on the media count when the first medium may differ in size from the rest.
#pragma once

#include <cstdint>
#include <vector>

// Every bound takes the nonzero unit sizes, each <= media_free, and counts medium 1 even when it
// stays empty. An empty list needs 0 media.

// The volume bound: medium 1 takes at most first_free bytes, every further medium media_free.
std::uint64_t volume_bound(const std::vector<std::uint64_t>& sizes, std::uint64_t first_free,
                           std::uint64_t media_free);

// Martello and Toth's L2 for media all of one capacity.
std::uint64_t martello_toth_l2(const std::vector<std::uint64_t>& sizes, std::uint64_t capacity);

// L2 with a first medium of another size. A smaller first medium is a full one already holding a
// unit of the difference; a larger one makes every other medium a first-size one holding a unit
// of the difference, tried for m = volume bound, m+1, ... until L2 admits m (at most up to
// upper, a count known to be reachable).
std::uint64_t first_medium_l2(const std::vector<std::uint64_t>& sizes, std::uint64_t first_free,
                              std::uint64_t media_free, std::uint64_t upper);

// The best of the bounds above.
std::uint64_t media_lower_bound(const std::vector<std::uint64_t>& sizes, std::uint64_t first_free,
                                std::uint64_t media_free, std::uint64_t upper);
