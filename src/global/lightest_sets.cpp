// Sets in order of load: each set's heavier neighbours (one item moved to the next larger one, or
// the next larger item added) join a heap, so every set is reached from the lightest one.
#include "global/lightest_sets.hpp"

#include <utility>

#include "base/saturating_sum.hpp"

lightest_sets::lightest_sets(const std::vector<std::uint64_t>& rising, std::size_t least_items)
    : rising_(rising) {
    if (least_items == 0 || least_items > rising.size()) return;
    std::vector<std::size_t> first(least_items);
    for (std::size_t i = 0; i < least_items; ++i) first[i] = i;
    push(std::move(first));
}

void lightest_sets::push(std::vector<std::size_t> positions) {
    if (!queued_.insert(positions).second) return;
    std::uint64_t load = 0;
    for (const std::size_t p : positions) load = add_saturating(load, rising_[p]);
    heap_.push({load, std::move(positions)});
}

bool lightest_sets::next(std::vector<std::size_t>& positions, std::uint64_t& load) {
    while (!heap_.empty()) {
        entry top = heap_.top();
        heap_.pop();
        const std::size_t n = rising_.size(), k = top.positions.size();
        for (std::size_t j = 0; j < k; ++j) {
            const std::size_t moved = top.positions[j] + 1;
            if (moved < n && (j + 1 == k || moved < top.positions[j + 1])) {
                std::vector<std::size_t> heavier = top.positions;
                heavier[j] = moved;
                push(std::move(heavier));
            }
        }
        if (top.positions.back() + 1 < n) {
            std::vector<std::size_t> larger = top.positions;
            larger.push_back(top.positions.back() + 1);
            push(std::move(larger));
        }
        std::vector<std::uint64_t> sizes;
        for (const std::size_t p : top.positions) sizes.push_back(rising_[p]);
        if (!given_.insert(std::move(sizes)).second) continue;
        positions = std::move(top.positions);
        load = top.load;
        return true;
    }
    return false;
}
