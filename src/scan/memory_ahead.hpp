// Memory the run's thread is about to write, made ready by a helper thread: the page faults of
// a million units' records and paths leave the walk's own thread.
#pragma once

#include <cstddef>

// Asks the helper to populate the whole pages of [begin, begin + bytes) for writing, and returns
// at once; the helper starts with the first call. Contents are never changed, so any range may
// be asked for, also one freed meanwhile. Where the system cannot populate (before Linux 5.14)
// nothing is done.
void populate_ahead(void* begin, std::size_t bytes);

// Gives the whole pages of [begin, begin + bytes) back to the system (madvise MADV_DONTNEED): the
// caller's memory populated ahead and left unwritten, whose contents may be lost; it reads as
// zeros when next used. A populating the helper has not done yet may bring some back.
void give_back(void* begin, std::size_t bytes);
