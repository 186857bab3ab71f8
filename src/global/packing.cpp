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
    for (auto& m : media) std::sort(m.begin(), m.end(), larger_first);
    if (media.size() >= 3) {
        std::size_t lightest = 1;
        std::uint64_t lightest_load = medium_load(media[1], sizes);
        for (std::size_t k = 2; k < media.size(); ++k) {
            const std::uint64_t load = medium_load(media[k], sizes);
            if (load <= lightest_load) lightest = k, lightest_load = load;
        }
        std::rotate(media.begin() + lightest, media.begin() + lightest + 1, media.end());
    }
    for (std::size_t k = 0; k + 1 < media.size();) {
        std::uint64_t left = capacity.of(k) - medium_load(media[k], sizes);
        auto& next = media[k + 1];
        // next is sorted larger first; pull its largest unit while it fits the leftover.
        while (!next.empty() && sizes[next.front()] <= left) {
            left -= sizes[next.front()];
            media[k].push_back(next.front());
            next.erase(next.begin());
        }
        if (next.empty()) {
            media.erase(media.begin() + static_cast<std::ptrdiff_t>(k + 1));
            continue;  // the medium after it now follows k
        }
        ++k;
    }
    for (auto& m : media) std::sort(m.begin(), m.end(), larger_first);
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
