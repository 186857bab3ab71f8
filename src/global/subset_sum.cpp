// Depth-first subset sum over size groups, pruned by the volume still held.
#include "global/subset_sum.hpp"

#include <algorithm>
#include <functional>

// Sizes must come strictly decreasing, since first_fitting searches them by halves, and nonzero,
// since the walk divides by them. The extra last slot of skip_ keeps pointing at itself, so a
// search for a held group ends at size().
size_groups::size_groups(std::vector<std::uint64_t> sizes, std::vector<std::uint64_t> counts)
    : size_(std::move(sizes)),
      count_(std::move(counts)),
      skip_(size_.size() + 1),
      volume_(size_.size() + 1, 0) {
    for (std::size_t g = 0; g <= size_.size(); ++g) skip_[g] = g;
    for (std::size_t g = 0; g < size_.size(); ++g) {
        const wide_sum bytes = wide_sum(size_[g]) * count_[g];
        // A Fenwick tree: i & (~i + 1) is the lowest set bit of i. With 6 groups, group 2 adds its
        // bytes to slots 3 and 4, then stops as 8 is past the end.
        for (std::size_t i = g + 1; i <= size_.size(); i += i & (~i + 1)) volume_[i] += bytes;
        if (count_[g] == 0) skip_[g] = g + 1;
    }
}

// n must not exceed the count held, or the unsigned count wraps. An emptied group is linked past
// for good.
void size_groups::remove(std::size_t g, std::uint64_t n) {
    count_[g] -= n;
    const wide_sum bytes = wide_sum(size_[g]) * n;
    for (std::size_t i = g + 1; i <= size_.size(); i += i & (~i + 1)) volume_[i] -= bytes;
    if (count_[g] == 0) skip_[g] = g + 1;
}

std::size_t size_groups::next_held(std::size_t g) {
    std::size_t root = g;
    while (skip_[root] != root) root = skip_[root];
    // Point every group on the way straight at the held one.
    while (skip_[g] != root) g = std::exchange(skip_[g], root);
    return root;
}

// Sizes 9, 7, 4 and room 8 give group 1, or group 2 once the 7s are used up; size() when nothing
// held fits.
std::size_t size_groups::first_fitting(std::size_t g, std::uint64_t room) {
    if (g >= size_.size()) return size_.size();
    const auto from = size_.begin() + static_cast<std::ptrdiff_t>(g);
    const std::size_t fits = static_cast<std::size_t>(
        std::lower_bound(from, size_.end(), room, std::greater<std::uint64_t>()) - size_.begin());
    return next_held(fits);
}

wide_sum size_groups::volume_from(std::size_t g) const {
    wide_sum before = 0, all = 0;
    for (std::size_t i = g; i > 0; i -= i & (~i + 1)) before += volume_[i];
    for (std::size_t i = size_.size(); i > 0; i -= i & (~i + 1)) all += volume_[i];
    return all - before;
}

namespace {

struct subset_walk {
    size_groups& groups;
    std::uint64_t capacity, node_limit;
    std::uint64_t nodes = 0, best = 0;
    group_takes current, best_take;

    bool done() const { return best == capacity || nodes >= node_limit; }

    void search(std::size_t g, std::uint64_t sum) {
        if (done()) return;
        ++nodes;
        if (sum > best) best = sum, best_take = current;
        const std::uint64_t room = capacity - sum;
        g = groups.first_fitting(g, room);
        // Even all the volume held from g on could not beat the best sum, so this branch ends.
        if (g == groups.size() || sum + groups.volume_from(g) <= best) return;
        const std::uint64_t v = groups.value(g);
        const std::uint64_t most = std::min(groups.count(g), room / v);
        // Largest count first, so full media are met early; c = 0 skips the group. Room 10, size 3
        // and 5 held try 3, 2, 1, 0. As c * v never exceeds room, sum stays within capacity.
        for (std::uint64_t c = most + 1; c-- > 0;) {
            if (c > 0) current.push_back({g, c});
            search(g + 1, sum + c * v);
            if (c > 0) current.pop_back();
            if (done()) return;
        }
    }
};

}  // namespace

// Leaves the counts in groups as they are: the caller removes what it takes.
std::uint64_t fullest_subset(size_groups& groups, std::uint64_t capacity, std::uint64_t node_limit,
                             group_takes& take, std::uint64_t& nodes) {
    subset_walk walk{groups, capacity, node_limit, 0, 0, {}, {}};
    walk.search(0, 0);
    take = std::move(walk.best_take);
    nodes = walk.nodes;
    return walk.best;
}

// Items must come largest first, so that equal ones are neighbours and form one group. Items 5, 5,
// 3 with capacity 8 give keep 1, 0, 1.
std::uint64_t fullest_subset(const std::vector<std::uint64_t>& item, std::uint64_t capacity,
                             std::uint64_t node_limit, std::vector<char>& keep,
                             std::uint64_t& nodes) {
    std::vector<std::uint64_t> sizes, counts;
    std::vector<std::size_t> first_item;  // of each group
    for (std::size_t i = 0; i < item.size(); ++i) {
        if (sizes.empty() || sizes.back() != item[i]) {
            sizes.push_back(item[i]);
            counts.push_back(0);
            first_item.push_back(i);
        }
        ++counts.back();
    }
    size_groups groups(std::move(sizes), std::move(counts));
    group_takes take;
    const std::uint64_t best = fullest_subset(groups, capacity, node_limit, take, nodes);
    keep.assign(item.size(), 0);
    for (const auto& [g, n] : take) {
        std::fill_n(keep.begin() + static_cast<std::ptrdiff_t>(first_item[g]), n, 1);
    }
    return best;
}
