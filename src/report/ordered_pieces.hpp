// Pieces of a long output made side by side and handed on in their order: the writer of a
// catalogue of a million files formats on several cores while one thread writes.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Makes pieces 0 ... count - 1 with make(k, text) (text empty on the call) on up to workers
// threads besides the caller's, and calls put(text) with each in order of k on the caller's
// thread, at most 2 * workers pieces made ahead of it. The caller makes a piece that is not ready
// itself, even one a worker is making, so make may be called twice for one k at once: a piece
// must depend on k alone, and make read only what no thread changes meanwhile. A false from put
// stops the making; an exception from make is thrown again here once every thread has ended.
// Returns the bytes of the pieces put and accepted.
std::size_t put_ordered_pieces(std::size_t count, unsigned workers,
                               const std::function<void(std::size_t, std::string&)>& make,
                               const std::function<bool(const std::string&)>& put);
