// First-fit decreasing over a max-tree of leftovers, best-fit decreasing over an ordered set, and
// minimum bin slack over size groups that are used up in place.
#include "global/start_heuristics.hpp"

#include <algorithm>
#include <set>
#include <utility>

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

// Leftover of each medium in a tree of maxima, so the first medium that fits is found in log time.
class leftover_tree {
  public:
    explicit leftover_tree(std::size_t media) {
        while (width_ < media) width_ *= 2;
        max_.assign(2 * width_, 0);
    }
    std::size_t width() const { return width_; }
    void set(std::size_t medium, std::uint64_t left) {
        std::size_t i = medium + width_;
        max_[i] = left;
        for (i /= 2; i >= 1; i /= 2) {
            const std::uint64_t larger = std::max(max_[2 * i], max_[2 * i + 1]);
            if (max_[i] == larger) break;  // the maxima above stay as they are
            max_[i] = larger;
        }
    }
    // The lowest medium with leftover >= need, or npos.
    std::size_t first_fit(std::uint64_t need) const {
        if (max_[1] < need) return npos;
        std::size_t i = 1;
        while (i < width_) i = max_[2 * i] >= need ? 2 * i : 2 * i + 1;
        return i - width_;
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    std::size_t width_ = 1;
    std::vector<std::uint64_t> max_;
};

// First-fit decreasing's tree starts this wide and doubles as the media outgrow it.
constexpr std::size_t first_tree_width = 1024;
// Best-fit decreasing looks at the clock every this many units (plus one).
constexpr std::size_t clock_check_units = 4095;

}  // namespace

packing first_fit_in_order(const std::vector<std::size_t>& units,
                           const std::vector<std::uint64_t>& unit_sizes,
                           const media_capacity& capacity) {
    // The medium of each unit first, the media's lists after: one allocation per medium, and a
    // tree that grows with the media rather than the units stays in the cache.
    std::vector<std::uint64_t> left{capacity.first};
    std::vector<std::size_t> medium_of(units.size());
    leftover_tree tree(first_tree_width);
    tree.set(0, capacity.first);
    for (std::size_t k = 0; k < units.size(); ++k) {
        const std::uint64_t size = unit_sizes[k];
        std::size_t m = tree.first_fit(size);
        if (m == leftover_tree::npos) {
            m = left.size();
            left.push_back(capacity.others);
            if (m == tree.width()) {
                leftover_tree wider(2 * tree.width());
                for (std::size_t i = 0; i < m; ++i) wider.set(i, left[i]);
                tree = std::move(wider);
            }
        }
        medium_of[k] = m;
        left[m] -= size;
        tree.set(m, left[m]);
    }
    packing p;
    std::vector<std::size_t> count(left.size(), 0);
    for (const std::size_t m : medium_of) ++count[m];
    p.media.resize(left.size());
    for (std::size_t m = 0; m < left.size(); ++m) p.media[m].reserve(count[m]);
    for (std::size_t k = 0; k < units.size(); ++k) p.media[medium_of[k]].push_back(units[k]);
    return p;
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
    // Units grouped by size, largest first; each group lists its units in position order.
    std::vector<std::uint64_t> value, count;
    std::vector<std::vector<std::size_t>> members;
    for (const std::size_t u : decreasing(units, sizes)) {
        if (value.empty() || value.back() != sizes[u]) {
            value.push_back(sizes[u]);
            count.push_back(0);
            members.emplace_back();
        }
        ++count.back();
        members.back().push_back(u);
    }
    size_groups held(std::move(value), std::move(count));
    std::vector<std::size_t> next(members.size(), 0);
    std::size_t remaining = units.size();
    p.media.clear();
    group_takes take;
    for (std::size_t k = 0; k == 0 || remaining > 0; ++k) {
        std::vector<std::size_t> medium;
        const auto place = [&](std::size_t g, std::uint64_t n) {
            for (std::uint64_t i = 0; i < n; ++i) medium.push_back(members[g][next[g]++]);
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
