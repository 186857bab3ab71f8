// How many threads a folder walk uses.
#pragma once

#include <cstddef>

#include "walk/walk_options.hpp"

// The most threads a walk uses, whatever the cores or the setting say.
constexpr std::size_t max_walk_threads = 64;

// options.threads when set; else TREVISK_SCAN_THREADS when set (a number from 1 to
// max_walk_threads; any other value ends the run); else the cores this process may run on (its
// affinity mask), at most max_walk_threads.
std::size_t walk_threads(const walk_options& options);
