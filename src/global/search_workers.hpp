// The threads of a global search: the cores it may use and a way to run independent jobs on them
// whose results do not depend on how many there are.
#pragma once

#include <cstddef>
#include <functional>

#include "base/usable_cores.hpp"

// Runs job(0) ... job(count - 1), each once, on up to workers threads (at least one besides the
// caller's, which waits). A job must depend on its index alone and write only its own results, so
// that the outcome is the same on any number of threads.
void run_jobs(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);
