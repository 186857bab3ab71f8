// The names of the ways a global search ends.
#include "global/search_end.hpp"

const char* search_end_name(search_end e) {
    switch (e) {
        case search_end::proven:
            return "proof";
        case search_end::effort_rule:
            return "effort rule";
        case search_end::time_limit:
            return "time limit";
        case search_end::searched_out:
            return "searched out";
    }
    return "";
}
