// The sequential fill over unit sizes, shared by the report and every writer of per-medium output.
#include "media_layout.hpp"

#include <string>

#include "run_exit.hpp"

// Places the units strictly in the given order and never goes back to an earlier medium. With 10
// free on the first medium, 20 on the others and sizes 6, 5, 4, the 5 opens a second medium and
// the 4 follows it there, although 4 were left on the first.
std::vector<medium_layout> replay_layout(const std::vector<std::uint64_t>& order,
                                         const std::vector<SourceItem>& items,
                                         std::uint64_t first_medium_free,
                                         std::uint64_t media_free) {
    std::vector<medium_layout> media;
    if (order.empty()) return media;
    media.push_back(medium_layout{{}, first_medium_free});
    for (const std::uint64_t unit : order) {
        if (unit >= items.size()) {
            fail_run(L"internal error: unit number " + std::to_wstring(unit) + L" names no unit");
        }
        const std::uint64_t size = items[unit].size;
        // An exact fit stays; a first unit too big for the first medium leaves that one in the
        // result, empty.
        if (size > media.back().free) media.push_back(medium_layout{{}, media_free});
        media.back().free -= size;
        media.back().units.push_back(unit);
    }
    return media;
}
