// First-fit decreasing over a max-tree of leftovers; best-fit decreasing over an ordered set.
#include "global/start_heuristics.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace {

std::vector<std::size_t> decreasing(std::vector<std::size_t> units,
                                    const std::vector<std::uint64_t>& sizes) {
    std::sort(units.begin(), units.end(), [&](std::size_t a, std::size_t b) {
        return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : a < b;
    });
    return units;
}

// Leftover of each medium in a tree of maxima, so the first medium that fits is found in log time.
class leftover_tree {
  public:
    explicit leftover_tree(std::size_t media) {
        while (width_ < media) width_ *= 2;
        max_.assign(2 * width_, 0);
    }
    void set(std::size_t medium, std::uint64_t left) {
        std::size_t i = medium + width_;
        max_[i] = left;
        for (i /= 2; i >= 1; i /= 2) max_[i] = std::max(max_[2 * i], max_[2 * i + 1]);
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

}  // namespace

packing first_fit_decreasing(const std::vector<std::size_t>& units,
                             const std::vector<std::uint64_t>& sizes, const packing_shape& shape) {
    packing p;
    p.media.emplace_back();
    std::vector<std::uint64_t> left{shape.first_free};
    leftover_tree tree(units.size() + 1);
    tree.set(0, shape.first_free);
    for (const std::size_t u : decreasing(units, sizes)) {
        std::size_t m = tree.first_fit(sizes[u]);
        if (m == leftover_tree::npos) {
            m = p.media.size();
            p.media.emplace_back();
            left.push_back(shape.media_free);
        }
        p.media[m].push_back(u);
        left[m] -= sizes[u];
        tree.set(m, left[m]);
    }
    return p;
}

packing best_fit_decreasing(const std::vector<std::size_t>& units,
                            const std::vector<std::uint64_t>& sizes, const packing_shape& shape) {
    packing p;
    p.media.emplace_back();
    std::set<std::pair<std::uint64_t, std::size_t>> open;  // (leftover, medium)
    open.insert({shape.first_free, 0});
    for (const std::size_t u : decreasing(units, sizes)) {
        const auto it = open.lower_bound({sizes[u], 0});
        std::size_t m;
        std::uint64_t left;
        if (it == open.end()) {
            m = p.media.size();
            p.media.emplace_back();
            left = shape.media_free;
        } else {
            m = it->second;
            left = it->first;
            open.erase(it);
        }
        p.media[m].push_back(u);
        open.insert({left - sizes[u], m});
    }
    return p;
}

namespace {

// The fullest subset of the units left (by distinct size, largest first) within room.
class fullest_subset {
  public:
    fullest_subset(const std::vector<std::uint64_t>& value, std::vector<std::uint64_t>& left,
                   std::uint64_t steps)
        : value_(value), left_(left), steps_(steps), take_(value.size(), 0) {}

    std::vector<std::uint64_t> find(std::uint64_t room) {
        best_room_ = room;
        best_ = take_;
        search(0, room);
        return best_;
    }

  private:
    void search(std::size_t j, std::uint64_t room) {
        if (room < best_room_) best_room_ = room, best_ = take_;
        if (best_room_ == 0 || steps_ == 0) return;
        --steps_;
        // Sizes fall with the index: jump to the first that fits, then past any used up.
        j = static_cast<std::size_t>(
            std::lower_bound(
                value_.begin() + static_cast<std::ptrdiff_t>(std::min(j, value_.size())),
                value_.end(), room, std::greater<std::uint64_t>()) -
            value_.begin());
        while (j < value_.size() && left_[j] == 0) ++j;
        if (j == value_.size()) return;
        const std::uint64_t most = std::min<std::uint64_t>(left_[j], room / value_[j]);
        for (std::uint64_t c = most + 1; c-- > 0;) {
            take_[j] += c;
            left_[j] -= c;
            search(j + 1, room - c * value_[j]);
            left_[j] += c;
            take_[j] -= c;
            if (best_room_ == 0 || steps_ == 0) return;
        }
    }

    const std::vector<std::uint64_t>& value_;
    std::vector<std::uint64_t>& left_;
    std::uint64_t steps_;
    std::vector<std::uint64_t> take_, best_;
    std::uint64_t best_room_ = 0;
};

}  // namespace

packing minimum_bin_slack(const std::vector<std::size_t>& units,
                          const std::vector<std::uint64_t>& sizes, const packing_shape& shape,
                          std::uint64_t search_steps) {
    // Units grouped by size, largest first; each group lists its units in position order.
    std::vector<std::uint64_t> value, left;
    std::vector<std::vector<std::size_t>> members;
    for (const std::size_t u : decreasing(units, sizes)) {
        if (value.empty() || value.back() != sizes[u]) {
            value.push_back(sizes[u]);
            left.push_back(0);
            members.emplace_back();
        }
        ++left.back();
        members.back().push_back(u);
    }
    std::vector<std::size_t> next(value.size(), 0);
    std::size_t remaining = units.size();
    packing p;
    for (std::size_t k = 0; k == 0 || remaining > 0; ++k) {
        // The sizes still held, so the search never walks over used-up ones.
        std::vector<std::uint64_t> held_value, held_left;
        std::vector<std::size_t> group;
        for (std::size_t g = 0; g < value.size(); ++g) {
            if (left[g] == 0) continue;
            held_value.push_back(value[g]);
            held_left.push_back(left[g]);
            group.push_back(g);
        }
        std::vector<std::size_t> medium;
        const auto place = [&](std::size_t h, std::uint64_t n) {
            const std::size_t g = group[h];
            for (std::uint64_t i = 0; i < n; ++i) medium.push_back(members[g][next[g]++]);
            left[g] -= n;
            remaining -= n;
        };
        std::uint64_t room = shape.capacity(k);
        if (k > 0) {
            place(0, 1);  // the largest unit left opens the medium
            --held_left[0];
            room -= held_value[0];
        }
        const std::vector<std::uint64_t> take =
            fullest_subset(held_value, held_left, search_steps).find(room);
        for (std::size_t h = 0; h < held_value.size(); ++h) {
            if (take[h] > 0) place(h, take[h]);
        }
        p.media.push_back(std::move(medium));
    }
    return p;
}
