// Global packing: the fewest media over all units at once, then the most free space on the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct global_pack_result {
    std::vector<std::size_t> order;  // positions in sizes, first unit first; its sequential fill
                                     // gives exactly the packing found
    std::uint64_t media = 0;         // media used by that fill
    std::uint64_t last_free = 0;     // free bytes on the last medium
    std::uint64_t lower_bound = 0;   // best proven lower bound on the media count
    bool media_optimal = false;      // media == proven minimum
    bool free_optimal = false;  // and last_free proven maximal among packings with that many media
};

// Every size must be <= media_free (and below 2^56). The first medium holds first_medium_free
// bytes, every other media_free. Bounds and first-fit/best-fit decreasing give a start; an exact
// search then lowers the media count or proves it, and a further search fills the media before
// the last as far as it can. Work stops when time_limit_seconds have passed; before that, the
// same input always gives the same result. progress, when not empty, receives the verbose lines
// (no trailing newline). With no units the fill still counts medium 1, as evaluate_fill does.
global_pack_result global_pack(const std::vector<std::uint64_t>& sizes,
                               std::uint64_t first_medium_free, std::uint64_t media_free,
                               double time_limit_seconds,
                               const std::function<void(const std::wstring&)>& progress);
