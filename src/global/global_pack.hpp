// Global packing: the fewest media over all units at once, then the most free space on the last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "global/lower_bounds.hpp"
#include "global/search_end.hpp"
#include "global/search_incumbent.hpp"

struct global_pack_result {
    std::vector<std::size_t> order;     // positions in sizes, first unit first; its sequential fill
                                        // gives exactly the packing found
    std::uint64_t media = 0;            // media used by that fill
    std::uint64_t last_free = 0;        // free bytes on the last medium
    std::uint64_t lower_bound = 0;      // best proven lower bound on the media count
    std::uint64_t last_free_bound = 0;  // with media_optimal: the most the last medium can have
                                        // free by the bounds on its load
    bool media_optimal = false;         // media == proven minimum
    bool free_optimal = false;  // and last_free proven maximal among packings with that many media
    layout_heuristic found_by = layout_heuristic::first_fit_decreasing;
    media_bound_source bound_by = media_bound_source::volume;  // what gave lower_bound
    search_end ended = search_end::proven;
    std::uint64_t steps = 0;  // work done, in the budget's steps
};

// Every size must be <= capacity.others (and below 2^56). The first medium holds capacity.first
// bytes, every other capacity.others. The search runs in phases (doc/global_search.md): first-fit
// and best-fit decreasing and minimum bin slack start it; the volume, L2 and cardinality bounds
// (and later the exact search and the linear relaxation) bound the media count from below; rounds
// of local searches, re-packing, the relaxation and the exact decision search lower the media count
// or prove it; with the count proven, the last medium is lightened by moves, re-filling and the
// exact search. The result is never worse than first-fit decreasing.
// The search ends when both aims are proven, when every phase has run its course, or by the
// effort rule: a phase gives up once the search has gone as many steps without progress as it had
// spent when it last made some (with a floor). Work is counted in steps, so a search that ends so
// gives the same result on any machine, loaded or not; time_limit.seconds is an outer cap, and
// only a search it stops depends on the machine. progress, when not empty, receives the verbose
// lines (no trailing newline); clock_tick, when not empty, is called whenever the search reads
// the clock (for a display of the time used: it decides nothing). With no units the fill still
// counts medium 1, as evaluate_fill does. workers: the threads for the parts of the search that
// run side by side (0: one per core of the affinity mask); the result is the same for any number.
// The time limit, and the limit the effort rule scales with: the same for a run (-t), apart only
// where a test needs a small effort under a generous clock (a slow, sanitized build).
struct search_limit {
    double seconds = 0;         // the clock's cap
    double effort_seconds = 0;  // a longer limit buys more effort: each floor counts per 4 s of it
    search_limit(double limit) : seconds(limit), effort_seconds(limit) {}  // NOLINT: a -t value
    search_limit(double limit, double effort) : seconds(limit), effort_seconds(effort) {}
};

global_pack_result global_pack(const std::vector<std::uint64_t>& sizes,
                               const media_capacity& capacity, search_limit time_limit,
                               const std::function<void(const std::wstring&)>& progress,
                               const std::function<void()>& clock_tick = {}, unsigned workers = 0);
