// libisofs started once, its messages to standard error turned off.
#include "image/libisofs_library.hpp"

#include <new>

void start_image_library() {
    static const bool started = [] {
        if (iso_init() < 0) throw std::bad_alloc();  // it fails only when memory is short
        char never[] = "NEVER";
        char name[] = "trevisk";
        iso_set_msgs_severities(never, never, name);
        return true;
    }();
    (void)started;
}
