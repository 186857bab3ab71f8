// How a global search ended, and its name in reports.
#pragma once

// How the search ended.
enum class search_end {
    proven,        // both aims proven
    effort_rule,   // no progress in as many steps as the last progress took, past a floor
    time_limit,    // the clock stopped it
    searched_out,  // every phase ran its course without proving both aims
};

// Short names for reports: "proof", "effort rule", ...
const char* search_end_name(search_end e);
