// The global search over whole folders, its packing read back as one of units.
#include "global/together_whole.hpp"

#include <algorithm>

#include "base/saturating_sum.hpp"
#include "global/global_pack.hpp"

namespace {

// What the search packs: its items' sizes, and the units each stands for.
struct folder_items {
    std::vector<std::uint64_t> size;
    std::vector<std::vector<std::size_t>> units;

    void add(std::vector<std::size_t> item_units, const std::vector<std::uint64_t>& sizes) {
        size.push_back(medium_load(item_units, sizes));
        units.push_back(std::move(item_units));
    }
};

// A folder larger than a medium as the fewest pieces of about equal size that each fit one, the
// largest unit first onto the lightest piece; none when no such pieces were found.
std::vector<std::vector<std::size_t>> pieces_of(std::vector<std::size_t> units, std::uint64_t bytes,
                                                const together_problem& problem) {
    std::sort(units.begin(), units.end(), [&](std::size_t a, std::size_t b) {
        return problem.sizes[a] != problem.sizes[b] ? problem.sizes[a] > problem.sizes[b] : a < b;
    });
    const std::uint64_t medium = problem.capacity.others;
    for (std::uint64_t count = (bytes + medium - 1) / medium; count <= units.size(); ++count) {
        std::vector<std::vector<std::size_t>> pieces(count);
        std::vector<std::uint64_t> load(count, 0);
        for (const std::size_t u : units) {
            const std::size_t lightest =
                static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
            pieces[lightest].push_back(u);
            load[lightest] += problem.sizes[u];
        }
        if (*std::max_element(load.begin(), load.end()) <= medium) return pieces;
    }
    return {};
}

// The items: each folder that fits a medium whole; a larger one in pieces, or unit by unit.
folder_items items_of(const together_problem& problem, bool in_pieces) {
    std::vector<std::vector<std::size_t>> folder_units(problem.folders);
    std::vector<std::uint64_t> bytes(problem.folders, 0);
    for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
        if (problem.sizes[u] == 0) continue;  // placed beside their folders afterwards
        const std::size_t f = problem.folder_of[u];
        folder_units[f].push_back(u);
        bytes[f] = add_saturating(bytes[f], problem.sizes[u]);
    }
    folder_items items;
    for (std::size_t f = 0; f < problem.folders; ++f) {
        if (folder_units[f].empty()) continue;
        if (bytes[f] <= problem.capacity.others) {
            items.add(std::move(folder_units[f]), problem.sizes);
            continue;
        }
        std::vector<std::vector<std::size_t>> pieces;
        if (in_pieces) pieces = pieces_of(folder_units[f], bytes[f], problem);
        if (pieces.empty()) {
            for (const std::size_t u : folder_units[f]) pieces.push_back({u});
        }
        for (auto& piece : pieces) items.add(std::move(piece), problem.sizes);
    }
    return items;
}

bool pack_items(const folder_items& items, const together_problem& problem,
                double time_limit_seconds, packing& p) {
    const global_pack_result packed =
        global_pack(items.size, problem.capacity, time_limit_seconds, {});
    if (packed.media > problem.media) return false;
    // The items' fill, read medium by medium.
    p.media.assign(1, {});
    std::uint64_t room = problem.capacity.first;
    for (const std::size_t item : packed.order) {
        if (room < items.size[item]) {
            p.media.emplace_back();
            room = problem.capacity.others;
        }
        room -= items.size[item];
        p.media.back().insert(p.media.back().end(), items.units[item].begin(),
                              items.units[item].end());
    }
    return true;
}

}  // namespace

bool pack_whole_folders(const together_problem& problem, double time_limit_seconds, packing& p) {
    return pack_items(items_of(problem, true), problem, time_limit_seconds, p);
}

bool pack_whole_folders_by_units(const together_problem& problem, double time_limit_seconds,
                                 packing& p) {
    const folder_items by_units = items_of(problem, false);
    // Without a folder larger than a medium the items are those of the pieces.
    if (by_units.size.size() == items_of(problem, true).size.size()) return false;
    return pack_items(by_units, problem, time_limit_seconds, p);
}
