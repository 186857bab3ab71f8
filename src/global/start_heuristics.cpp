// First-fit decreasing (first_fit_media), best-fit decreasing over an ordered set, and
// minimum bin slack over size groups that are used up in place.
#include "global/start_heuristics.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "global/first_fit_media.hpp"
#include "global/subset_sum.hpp"

namespace {

// A caller that runs several starts sorts once; a sorted list is only checked.
std::vector<std::size_t> decreasing(std::vector<std::size_t> units,
                                    const std::vector<std::uint64_t>& sizes) {
    const auto before = [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    };
    if (!std::is_sorted(units.begin(), units.end(), before)) {
        std::sort(units.begin(), units.end(), before);
    }
    return units;
}

// Best-fit decreasing looks at the clock every this many units (plus one).
constexpr std::size_t clock_check_units = 4095;

}  // namespace

packing first_fit_in_order(const std::vector<std::size_t>& units,
                           const std::vector<std::uint64_t>& unit_sizes,
                           const media_capacity& capacity) {
    // The medium of each unit first, the media's lists after: one allocation per medium.
    const first_fit_media f = first_fit_media_of(unit_sizes, capacity);
    packing p;
    std::vector<std::size_t> count(f.left.size(), 0);
    for (const std::size_t m : f.medium_of) ++count[m];
    p.media.resize(f.left.size());
    for (std::size_t m = 0; m < f.left.size(); ++m) p.media[m].reserve(count[m]);
    for (std::size_t k = 0; k < units.size(); ++k) p.media[f.medium_of[k]].push_back(units[k]);
    return p;
}

fill_order first_fit_fill(const std::vector<std::size_t>& units,
                          const std::vector<std::uint64_t>& unit_sizes,
                          const std::vector<std::size_t>& zero_units,
                          const media_capacity& capacity) {
    first_fit_media f = first_fit_media_of(unit_sizes, capacity);
    const std::size_t count = f.left.size();
    // Normalizing first-fit's packing only moves the lightest medium after the first (the last of
    // equals) to the end. No unit moves back: a medium's largest unit did not fit the one before
    // when it was placed, and leftovers only shrink; nor does the lightest's into the one now
    // before it, whose units each did not fit the lightest when placed, so that its leftover is
    // below each of them, which are no larger than the lightest's largest.
    std::vector<std::size_t> place(count);
    for (std::size_t m = 0; m < count; ++m) place[m] = m;
    std::size_t last = count - 1;  // the medium that goes last
    if (count >= 3) {
        std::size_t lightest = 1;
        for (std::size_t m = 2; m < count; ++m) {
            if (f.left[m] >= f.left[lightest]) lightest = m;  // media after the first: one size
        }
        for (std::size_t m = lightest + 1; m < count; ++m) --place[m];
        place[lightest] = count - 1;
        last = lightest;
    }
    // The units by medium in that order, largest first within each (the order they came in).
    std::vector<std::size_t> begin(count + 1, 0);
    for (const std::size_t m : f.medium_of) ++begin[place[m] + 1];
    begin[0] = zero_units.size();
    for (std::size_t r = 1; r <= count; ++r) begin[r] += begin[r - 1];
    std::vector<std::size_t> order(zero_units.size() + units.size());
    std::copy(zero_units.begin(), zero_units.end(), order.begin());
    for (std::size_t k = 0; k < units.size(); ++k) order[begin[place[f.medium_of[k]]]++] = units[k];
    std::vector<std::size_t>().swap(f.medium_of);  // its memory back now
    // The order's fill makes this packing again (above), so its media count and last free space
    // are first-fit's own: no replay, which would read each unit's size out of order.
    fill_order fill;
    fill.order = std::move(order);
    fill.media = count;
    fill.last_free = f.left[last];
    return fill;
}

packing first_fit_decreasing(const std::vector<std::size_t>& units,
                             const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity) {
    const std::vector<std::size_t> order = decreasing(units, sizes);
    std::vector<std::uint64_t> order_sizes(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) order_sizes[k] = sizes[order[k]];
    return first_fit_in_order(order, order_sizes, capacity);
}

bool best_fit_decreasing(const std::vector<std::size_t>& units,
                         const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                         search_budget& budget, packing& p) {
    p.media.assign(1, {});
    std::set<std::pair<std::uint64_t, std::size_t>> open;  // (leftover, medium)
    open.insert({capacity.first, 0});
    std::size_t placed = 0;
    for (const std::size_t u : decreasing(units, sizes)) {
        if ((++placed & clock_check_units) == 0 && budget.expired()) return false;
        const auto it = open.lower_bound({sizes[u], 0});
        std::size_t m;
        std::uint64_t left;
        if (it == open.end()) {
            m = p.media.size();
            p.media.emplace_back();
            left = capacity.others;
        } else {
            m = it->second;
            left = it->first;
            open.erase(it);
        }
        p.media[m].push_back(u);
        open.insert({left - sizes[u], m});
    }
    return true;
}

bool fill_in_turn(const std::vector<std::size_t>& units, const std::vector<std::uint64_t>& sizes,
                  const media_capacity& capacity, std::uint64_t search_steps,
                  bool open_with_largest, search_budget& budget, packing& p) {
    // Units grouped by size, largest first; each group's units, in position order, are a stretch
    // of the sorted list, from next[g] on not yet placed (no list per group: on a long list of
    // distinct sizes those lists were most of the search's memory).
    const std::vector<std::size_t> sorted = decreasing(units, sizes);
    std::vector<std::uint64_t> value, count;
    std::vector<std::size_t> next;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const std::uint64_t size = sizes[sorted[k]];
        if (value.empty() || value.back() != size) {
            value.push_back(size);
            count.push_back(0);
            next.push_back(k);
        }
        ++count.back();
    }
    size_groups held(std::move(value), std::move(count));
    std::size_t remaining = units.size();
    p.media.clear();
    group_takes take;
    for (std::size_t k = 0; k == 0 || remaining > 0; ++k) {
        std::vector<std::size_t> medium;
        const auto place = [&](std::size_t g, std::uint64_t n) {
            for (std::uint64_t i = 0; i < n; ++i) medium.push_back(sorted[next[g]++]);
            held.remove(g, n);
            remaining -= n;
        };
        std::uint64_t room = capacity.of(k);
        if (k > 0 && open_with_largest) {
            const std::size_t largest = held.next_held(0);
            room -= held.value(largest);
            place(largest, 1);
        }
        std::uint64_t nodes = 0;
        fullest_subset(held, room, search_steps, take, nodes);
        for (const auto& [g, n] : take) place(g, n);
        p.media.push_back(std::move(medium));
        if (budget.spend(nodes)) return false;
    }
    return true;
}

bool minimum_bin_slack(const std::vector<std::size_t>& units,
                       const std::vector<std::uint64_t>& sizes, const media_capacity& capacity,
                       std::uint64_t search_steps, search_budget& budget, packing& p) {
    return fill_in_turn(units, sizes, capacity, search_steps, true, budget, p);
}
