// Re-packing a chosen group of media into one medium fewer with the exact search.
#include "global/local_search_repack.hpp"

#include <algorithm>
#include <numeric>
#include <random>

#include "global/exact_completion.hpp"

namespace {

// The media to re-pack: those with the most room (ties in a seeded order) until they spare one
// medium of capacity.others bytes and include a medium to drop, then extra_media more drawn by rng.
// Empty when the media together cannot spare one.
std::vector<bool> choose_media(const packing& p, const std::vector<std::uint64_t>& sizes,
                               const media_capacity& capacity, std::mt19937_64& rng,
                               std::size_t extra_media) {
    const std::size_t m = p.media.size();
    std::vector<std::uint64_t> room(m);
    for (std::size_t k = 0; k < m; ++k) room[k] = capacity.of(k) - medium_load(p.media[k], sizes);
    std::vector<std::size_t> by_room(m);
    std::iota(by_room.begin(), by_room.end(), 0);
    seeded_shuffle(by_room, rng);
    std::stable_sort(by_room.begin(), by_room.end(),
                     [&](std::size_t a, std::size_t b) { return room[a] > room[b]; });
    std::vector<bool> chosen(m, false);
    std::uint64_t spare = 0;
    std::size_t later = 0, count = 0;
    for (const std::size_t k : by_room) {
        if (spare >= capacity.others && later > 0) break;
        chosen[k] = true, ++count, spare += room[k], later += k > 0;
    }
    if (spare < capacity.others || later == 0) return {};
    for (std::size_t added = 0; added < extra_media && count < m; ++added) {
        std::size_t k = rng() % m;
        while (chosen[k]) k = (k + 1) % m;
        chosen[k] = true, ++count;
    }
    return chosen;
}

// The chosen media less one: medium 1 keeps its size when it is among them.
std::vector<medium_kind> kinds_for(const std::vector<bool>& chosen,
                                   const media_capacity& capacity) {
    const std::size_t count =
        static_cast<std::size_t>(std::count(chosen.begin(), chosen.end(), true));
    std::vector<medium_kind> kinds;
    const bool with_first = chosen[0];
    const std::uint64_t others = count - 1 - (with_first ? 1 : 0);
    if (with_first && capacity.first != capacity.others) kinds.push_back({capacity.first, 1});
    const std::uint64_t same = others + (with_first && capacity.first == capacity.others ? 1 : 0);
    if (same > 0) kinds.push_back({capacity.others, same});
    return kinds;
}

// The media not chosen and the re-packed ones, medium 1 first.
void replace_chosen(packing& p, const std::vector<bool>& chosen, const media_capacity& capacity,
                    std::size_t kind_count, completion_result& found) {
    std::vector<std::vector<std::size_t>> refilled;
    std::vector<std::size_t> first_medium;
    const bool with_first = chosen[0];
    bool first_taken = !with_first;
    std::size_t kind_start = 0;
    if (with_first && capacity.first != capacity.others) {
        // Medium 1 has a kind of its own (listed first), possibly left empty.
        if (!found.media_of_kind[0].empty()) first_medium = std::move(found.media_of_kind[0][0]);
        first_taken = true;
        kind_start = 1;
    }
    for (std::size_t kind = kind_start; kind < kind_count; ++kind) {
        for (auto& medium : found.media_of_kind[kind]) {
            if (!first_taken) {
                first_medium = std::move(medium);  // all one size: any may be medium 1
                first_taken = true;
            } else {
                refilled.push_back(std::move(medium));
            }
        }
    }
    std::vector<std::vector<std::size_t>> media;
    media.push_back(with_first ? first_medium : p.media[0]);
    for (std::size_t k = 1; k < p.media.size(); ++k) {
        if (!chosen[k]) media.push_back(p.media[k]);
    }
    for (auto& medium : refilled) media.push_back(std::move(medium));
    p.media = std::move(media);
}

}  // namespace

bool repack_fewer_media(packing& p, const std::vector<std::uint64_t>& sizes,
                        const media_capacity& capacity, search_budget& budget,
                        std::uint64_t step_limit, std::uint64_t seed, std::size_t extra_media) {
    const std::size_t m = p.media.size();
    if (m < 2) return false;
    std::mt19937_64 rng(seed);
    const std::vector<bool> chosen = choose_media(p, sizes, capacity, rng, extra_media);
    if (chosen.empty()) return false;
    std::vector<std::size_t> units;
    for (std::size_t k = 0; k < m; ++k) {
        if (chosen[k]) units.insert(units.end(), p.media[k].begin(), p.media[k].end());
    }
    const std::vector<medium_kind> kinds = kinds_for(chosen, capacity);
    completion_result found = pack_into_kinds(units, sizes, kinds, budget, step_limit);
    if (found.outcome != search_outcome::found) return false;
    replace_chosen(p, chosen, capacity, kinds.size(), found);
    return true;
}
