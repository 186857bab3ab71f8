// The plan as text for people: totals, the bound on the media count, then medium by medium the
// units with their sizes.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "report/media_layout.hpp"
#include "scan/source_item.hpp"

// What is known about the fewest media the units need.
struct plan_bound {
    std::uint64_t lower_bound = 0;  // used when from_search
    bool from_search = false;       // the global search's bound; else the total size gives one
    bool proven_fewest = false;     // the search proved its media count the fewest
};

// The lower bound from the total size alone: the fewest media whose capacities add up to it.
std::uint64_t volume_bound(const std::vector<SourceItem>& items, std::uint64_t first_medium_free,
                           std::uint64_t media_free);

// order: unit numbers in placement order, replayed onto media as the JSON report does. Numbers
// and sizes follow the stream's locale; every line ends in "\n". spaces, when not empty, gives
// each medium's capacity and free space (one per medium of the replay).
void write_text_plan(std::wostream& out, const std::vector<std::uint64_t>& order,
                     const std::vector<SourceItem>& items, std::uint64_t first_medium_free,
                     std::uint64_t media_free, const plan_bound& bound,
                     const std::vector<medium_space>& spaces = {});
