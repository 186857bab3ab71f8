// The global search over whole folders, its packing read back as one of units.
#include "global/together_whole.hpp"

#include "base/saturating_sum.hpp"
#include "global/global_pack.hpp"

bool pack_whole_folders(const together_problem& problem, double time_limit_seconds, packing& p) {
    std::vector<std::uint64_t> folder_bytes(problem.folders, 0);
    for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
        std::uint64_t& bytes = folder_bytes[problem.folder_of[u]];
        bytes = add_saturating(bytes, problem.sizes[u]);
    }
    // An item is a whole folder, or a unit of a folder larger than a medium.
    std::vector<std::uint64_t> item_size;
    std::vector<std::vector<std::size_t>> item_units;
    constexpr std::size_t no_item = static_cast<std::size_t>(-1);
    std::vector<std::size_t> item_of_folder(problem.folders, no_item);
    for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
        const std::size_t f = problem.folder_of[u];
        if (problem.sizes[u] == 0) continue;  // placed beside their folders afterwards
        if (folder_bytes[f] > problem.capacity.others) {
            item_size.push_back(problem.sizes[u]);
            item_units.push_back({u});
            continue;
        }
        if (item_of_folder[f] == no_item) {
            item_of_folder[f] = item_size.size();
            item_size.push_back(folder_bytes[f]);
            item_units.emplace_back();
        }
        item_units[item_of_folder[f]].push_back(u);
    }
    const global_pack_result packed =
        global_pack(item_size, problem.capacity, time_limit_seconds, {});
    if (packed.media > problem.media) return false;
    // The items' fill, read medium by medium.
    p.media.assign(1, {});
    std::uint64_t room = problem.capacity.first;
    for (const std::size_t item : packed.order) {
        if (room < item_size[item]) {
            p.media.emplace_back();
            room = problem.capacity.others;
        }
        room -= item_size[item];
        p.media.back().insert(p.media.back().end(), item_units[item].begin(),
                              item_units[item].end());
    }
    return true;
}
