// The sequential fill over unit sizes, shared by the layout and every writer of per-medium output.
#include "report/media_layout.hpp"

#include <string>

#include "run_exit.hpp"

// Turns an order of unit numbers into stretches, one per medium. Each number is checked first,
// because the code after it indexes units without a bounds check of its own. replay_spans then
// finds where each medium begins, ends and what stays free, and replay_layout copies the numbers
// of those stretches out.
void check_unit_numbers(const std::vector<std::uint64_t>& order,
                        const std::vector<SourceItem>& units) {
    for (const std::uint64_t unit : order) {
        if (unit >= units.size()) {
            fail_run(L"internal error: unit number " + std::to_wstring(unit) + L" names no unit");
        }
    }
}

std::vector<medium_span> replay_spans(const std::vector<std::uint64_t>& order,
                                      const std::vector<SourceItem>& units,
                                      const media_capacity& capacity,
                                      const std::vector<medium_space>& spaces) {
    std::vector<medium_span> media;
    // An empty order gives no media, even when spaces has entries.
    if (order.empty()) return media;
    check_unit_numbers(order, units);
    if (!spaces.empty()) {
        for (std::size_t m = 0; m < spaces.size(); ++m) {
            // The last medium runs to the end of the order: begins 0 and 3 over five units give
            // [0, 3) and [3, 5).
            const std::size_t end = m + 1 < spaces.size() ? spaces[m + 1].begin : order.size();
            media.push_back(medium_span{spaces[m].begin, end, spaces[m].free});
        }
        return media;
    }
    media.push_back(medium_span{0, 0, capacity.first});
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t size = units[order[k]].size;
        // With first 10, others 20 and sizes 6, 5, 20: 5 exceeds the 4 left and opens a medium at
        // k = 1, then 20 exceeds its 15 and opens another.
        if (size > media.back().free) media.push_back(medium_span{k, k, capacity.others});
        // Cannot wrap below zero as long as no size exceeds capacity.others.
        media.back().free -= size;
        media.back().end = k + 1;
    }
    return media;
}

std::vector<medium_layout> replay_layout(const std::vector<std::uint64_t>& order,
                                         const std::vector<SourceItem>& units,
                                         const media_capacity& capacity,
                                         const std::vector<medium_space>& spaces) {
    std::vector<medium_layout> media;
    for (const medium_span& span : replay_spans(order, units, capacity, spaces)) {
        media.push_back(medium_layout{
            std::vector<std::uint64_t>(order.begin() + static_cast<std::ptrdiff_t>(span.begin),
                                       order.begin() + static_cast<std::ptrdiff_t>(span.end)),
            span.free});
    }
    return media;
}
