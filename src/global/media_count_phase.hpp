// Phase 3 of a global search, the media count: decision searches, local searches, re-packing and
// the relaxation in rounds of doubling allowances; and the same phases run on part of the units
// for a given media count, for a search inside another.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/search_state.hpp"

// Two decision searches take turns with doubling allowances, one asking whether the lower bound
// (or what is enough) can be met, one asking for one medium fewer than the best layout, with the
// heuristics of a round between, until the count is settled or the effort rule ends them.
void media_count(global_search& g);

// Packs units (positions in g.sizes, nonzero) into at most media media of g's capacity by the
// quick starts, the bounds and the media count phase, on g's budget and workers, within
// allowance steps (the effort rule's floor of that search); true and p the packing when found.
bool pack_into_media(const global_search& g, const std::vector<std::size_t>& units,
                     std::uint64_t media, std::uint64_t allowance, packing& p);
