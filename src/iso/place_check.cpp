// Places of units per medium: each unit's own name in its folder, and the shared folders above.
#include "iso/place_check.hpp"

#include <unordered_map>

#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

[[noreturn]] void fail_place(std::size_t medium_number, const std::string& place,
                             const SourceItem& first, const SourceItem& second) {
    fail_run(L"medium " + std::to_wstring(medium_number) + L": two units would take the place " +
             readable_path(place) + L": " + readable_path(first.path) + L" and " +
             readable_path(second.path));
}

}  // namespace

void check_places(const std::vector<medium_layout>& media, const std::vector<SourceItem>& units,
                  const disc_contents& contents) {
    // Per shared folder, the medium it was last met on and the unit that met it there.
    std::vector<std::size_t> seen_on(contents.nodes.size(), 0), seen_by(contents.nodes.size(), 0);
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (const std::uint64_t unit : media[m].units) {
            std::size_t n = contents.nodes[contents.unit_node[unit]].parent;
            for (; n != 0 && seen_on[n] != m + 1; n = contents.nodes[n].parent) {
                seen_on[n] = m + 1;
                seen_by[n] = unit;
            }
        }
        std::unordered_map<std::string, std::size_t> taken;
        for (const std::uint64_t unit : media[m].units) {
            const disc_node& node = contents.nodes[contents.unit_node[unit]];
            const std::string key = place_key(node.parent, node.name);
            const auto folder = contents.shared.find(key);
            if (folder != contents.shared.end() && seen_on[folder->second] == m + 1) {
                fail_place(m + 1, unit_target(contents, unit), units[unit],
                           units[seen_by[folder->second]]);
            }
            const auto other = taken.emplace(key, unit);
            if (!other.second) {
                fail_place(m + 1, unit_target(contents, unit), units[other.first->second],
                           units[unit]);
            }
        }
    }
}
