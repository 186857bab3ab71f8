// Normalizing a packing so the sequential fill reproduces it, and reading off its order.
#include "global/packing.hpp"

#include <algorithm>

std::uint64_t medium_load(const std::vector<std::size_t>& units,
                          const std::vector<std::uint64_t>& sizes) {
    std::uint64_t load = 0;
    for (const std::size_t u : units) load += sizes[u];
    return load;
}

void normalize_packing(packing& p, const std::vector<std::uint64_t>& sizes,
                       const media_capacity& capacity) {
    auto& media = p.media;
    if (media.empty()) media.emplace_back();
    media.erase(std::remove_if(media.begin() + 1, media.end(),
                               [](const std::vector<std::size_t>& m) { return m.empty(); }),
                media.end());
    const auto larger_first = [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    };
    // Most media come in order already (first-fit decreasing's all of them): checked, not sorted.
    for (auto& m : media) {
        if (!std::is_sorted(m.begin(), m.end(), larger_first)) {
            std::sort(m.begin(), m.end(), larger_first);
        }
    }
    // The loads once, kept up to date as units move: on a long list each reading of a unit's
    // size is a cache miss.
    std::vector<std::uint64_t> load(media.size());
    for (std::size_t k = 0; k < media.size(); ++k) load[k] = medium_load(media[k], sizes);
    if (media.size() >= 3) {
        std::size_t lightest = 1;
        for (std::size_t k = 2; k < media.size(); ++k) {
            if (load[k] <= load[lightest]) lightest = k;
        }
        std::rotate(media.begin() + lightest, media.begin() + lightest + 1, media.end());
        std::rotate(load.begin() + lightest, load.begin() + lightest + 1, load.end());
    }
    std::vector<char> grew(media.size(), 0);  // took units from the medium after it
    for (std::size_t k = 0; k + 1 < media.size();) {
        std::uint64_t left = capacity.of(k) - load[k];
        auto& next = media[k + 1];
        // next is sorted larger first; its largest units move while they fit the leftover.
        std::size_t moved = 0;
        for (; moved < next.size() && sizes[next[moved]] <= left; ++moved) {
            left -= sizes[next[moved]];
            media[k].push_back(next[moved]);
        }
        if (moved > 0) {
            load[k + 1] -= capacity.of(k) - left - load[k];
            load[k] = capacity.of(k) - left;
            next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(moved));
            grew[k] = 1;
        }
        if (next.empty()) {
            const auto after = static_cast<std::ptrdiff_t>(k + 1);
            media.erase(media.begin() + after);
            load.erase(load.begin() + after);
            grew.erase(grew.begin() + after);
            continue;  // the medium after it now follows k
        }
        ++k;
    }
    for (std::size_t k = 0; k < media.size(); ++k) {
        if (grew[k]) std::sort(media[k].begin(), media[k].end(), larger_first);
    }
}

fill_order evaluate_order(std::vector<std::size_t> order, const std::vector<std::uint64_t>& sizes,
                          const media_capacity& capacity) {
    // The rule of evaluate_fill, with a media count wider than a FitScore's eight bits.
    fill_order result;
    result.media = 1;
    result.last_free = capacity.first;
    for (const std::size_t u : order) {
        if (result.last_free < sizes[u]) {
            ++result.media;
            result.last_free = capacity.others - sizes[u];
        } else {
            result.last_free -= sizes[u];
        }
    }
    result.order = std::move(order);
    return result;
}

fill_order order_of_packing(const packing& p, const std::vector<std::size_t>& zero_units,
                            const std::vector<std::uint64_t>& sizes,
                            const media_capacity& capacity) {
    std::size_t count = zero_units.size();
    for (const auto& m : p.media) count += m.size();
    std::vector<std::size_t> order;
    order.reserve(count);  // one list of its size: on a long list, no doubling
    order.insert(order.end(), zero_units.begin(), zero_units.end());
    for (const auto& m : p.media) order.insert(order.end(), m.begin(), m.end());
    return evaluate_order(std::move(order), sizes, capacity);
}

packing replay_packing(const std::vector<std::size_t>& order,
                       const std::vector<std::uint64_t>& sizes, const media_capacity& capacity) {
    packing p;
    p.media.emplace_back();
    std::uint64_t left = capacity.first;
    for (const std::size_t u : order) {
        if (sizes[u] == 0) continue;
        if (sizes[u] > left) {
            p.media.emplace_back();
            left = capacity.others;
        }
        left -= sizes[u];
        p.media.back().push_back(u);
    }
    return p;
}
