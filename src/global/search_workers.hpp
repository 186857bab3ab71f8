// The threads of a global search: the cores it may use and a way to run independent jobs on them
// whose results do not depend on how many there are.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

#include "base/usable_cores.hpp"

// Runs job(0) ... job(count - 1), each once, on up to workers threads (at least one besides the
// caller's, which waits). A job must depend on its index alone and write only its own results, so
// that the outcome is the same on any number of threads.
void run_jobs(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& job);

// Below this many items a sort stays on the calling thread.
constexpr std::size_t side_by_side_sort_items = std::size_t(1) << 16;

// std::sort on up to workers threads: parts sorted side by side, then merged in pairs. less must
// be a strict total order (no two items equal), so the result is the one order whatever the
// number of parts.
template <typename T, typename Less>
void sort_side_by_side(std::vector<T>& items, Less less, unsigned workers) {
    const std::size_t parts =
        items.size() < side_by_side_sort_items ? 1 : std::min<std::size_t>(workers, 64);
    if (parts <= 1) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> start(parts + 1);
    for (std::size_t i = 0; i <= parts; ++i) start[i] = items.size() * i / parts;
    const auto at = [&](std::size_t part) {
        return items.begin() + static_cast<std::ptrdiff_t>(start[std::min(part, parts)]);
    };
    run_jobs(parts, workers, [&](std::size_t i) { std::sort(at(i), at(i + 1), less); });
    for (std::size_t width = 1; width < parts; width *= 2) {
        const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
        run_jobs(pairs, workers, [&](std::size_t j) {
            const std::size_t first = 2 * width * j;
            std::inplace_merge(at(first), at(first + width), at(first + 2 * width), less);
        });
    }
}
