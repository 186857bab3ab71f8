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

// Turns places into numbers so that the fill can compare them without strings. Shared folders keep
// their node numbers, and other places are numbered from nodes.size() up, so the two kinds cannot
// meet: with 10 nodes the first other place is 10, the next 11.
unit_places measure_places(const disc_contents& contents) {
    unit_places places;
    if (!contents.places_may_clash) return places;
    const std::size_t units = contents.unit_node.size();
    places.place.resize(units);
    places.above_start.reserve(units + 1);
    places.count = contents.nodes.size();
    // Places that no shared folder has, numbered past the nodes.
    std::unordered_map<std::string, std::size_t> unit_only;
    for (std::size_t u = 0; u < units; ++u) {
        const disc_node& node = contents.nodes[contents.unit_node[u]];
        const std::string key =
            place_key(node.parent, std::string(node_name(contents, contents.unit_node[u])));
        const auto folder = contents.shared.find(key);
        if (folder != contents.shared.end()) {
            places.place[u] = folder->second;
        } else {
            // emplace leaves an existing entry alone, so a second unit of the same parent and name
            // gets the first one's number and count does not grow.
            const auto met = unit_only.emplace(key, places.count);
            if (met.second) ++places.count;
            places.place[u] = met.first->second;
        }
        places.above_start.push_back(places.above.size());
        // Climbs to node 0, which is left out.
        for (std::size_t n = node.parent; n != 0; n = contents.nodes[n].parent) {
            places.above.push_back(n);
        }
    }
    // The closing entry lets the last unit's folders be read as the range from above_start[u] to
    // above_start[u + 1], like those of the others.
    places.above_start.push_back(places.above.size());
    return places;
}

// Keeps a reference, so places must outlive this object. Zero means "on no medium yet", so media
// must be numbered from 1.
medium_places::medium_places(const unit_places& places)
    : places_(places), taken_on_(places.count, 0), needed_on_(places.count, 0) {}

// Only the last medium is remembered per place, which needs no clearing between media but answers
// correctly only for the medium being filled, not for an earlier one.
bool medium_places::clashes(std::size_t unit, std::size_t medium) const {
    if (places_.place.empty()) return false;
    const std::size_t place = places_.place[unit];
    if (taken_on_[place] == medium || needed_on_[place] == medium) return true;
    for (std::size_t k = places_.above_start[unit]; k < places_.above_start[unit + 1]; ++k) {
        // Only taken_on_ matters here: two units may need the same folder.
        if (taken_on_[places_.above[k]] == medium) return true;
    }
    return false;
}

void medium_places::take(std::size_t unit, std::size_t medium) {
    if (places_.place.empty()) return;
    taken_on_[places_.place[unit]] = medium;
    for (std::size_t k = places_.above_start[unit]; k < places_.above_start[unit + 1]; ++k) {
        needed_on_[places_.above[k]] = medium;
    }
}

void check_places(const std::vector<medium_layout>& media, const std::vector<SourceItem>& units,
                  const disc_contents& contents) {
    if (!contents.places_may_clash) return;  // no two units can take one place
    // Per shared folder, the medium it was last met on and the unit that met it there.
    std::vector<std::size_t> seen_on(contents.nodes.size(), 0), seen_by(contents.nodes.size(), 0);
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (const std::uint64_t unit : media[m].units) {
            std::size_t n = contents.nodes[contents.unit_node[unit]].parent;
            // A folder already marked for this medium had everything above it marked in the same
            // climb, so the climb can stop there.
            for (; n != 0 && seen_on[n] != m + 1; n = contents.nodes[n].parent) {
                seen_on[n] = m + 1;
                seen_by[n] = unit;
            }
        }
        std::unordered_map<std::string, std::size_t> taken;
        // A second pass, since a unit may come before the one that needs its place as a folder;
        // all needed folders must be marked first.
        for (const std::uint64_t unit : media[m].units) {
            const disc_node& node = contents.nodes[contents.unit_node[unit]];
            const std::string key =
                place_key(node.parent, std::string(node_name(contents, contents.unit_node[unit])));
            const auto folder = contents.shared.find(key);
            // Being a shared folder somewhere is not enough: it clashes only if a unit on this
            // medium needs it.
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
