// --together on a few units: the fewest media, then at most one folder cut at each boundary, then
// the fewest folders spread over more than one medium, then the most free space on the last, by a
// search of every packing the fill can replay.
#pragma once

#include <cstddef>
#include <cstdint>

#include "global/packing.hpp"
#include "global/together_problem.hpp"

// What a layout achieves, for the search to beat.
struct together_score {
    std::uint64_t media = 0;
    std::size_t spread = 0;
    std::uint64_t last_free = 0;
    bool within = true;  // at most one folder cut at each boundary between media
};

// On at most a dozen units of nonzero size and a handful of media, searches every packing into at
// most problem.media media whose media, in some order, the fill replays (each medium's largest
// unit larger than the room the one before leaves), for one that beats to_beat. True with p in
// that order, each medium largest unit first, units of size 0 left out; false when there is none,
// or the problem is too large, or the search ran past its allowance.
bool fewest_spread_exactly(const together_problem& problem, const together_score& to_beat,
                           packing& p);
