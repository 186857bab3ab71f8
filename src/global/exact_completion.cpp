// Bin completion: the largest unit left (with no waste left, the unit with the fewest exact
// fillings) goes onto a fresh medium of some kind, and every undominated way to fill that medium
// around it is tried, fullest first.
#include "global/exact_completion.hpp"

#include <algorithm>
#include <map>
#include <random>

#include "base/wide_sum.hpp"
#include "global/packing.hpp"

namespace {

// The most fillings one medium keeps in hand. Loose instances with many small units have far more
// undominated fillings than a search can try; keeping them all made memory grow with the time
// limit. Only the ones that waste least are kept, and a search that dropped any can no longer
// prove that no packing exists.
constexpr std::size_t fillings_kept = 4096;

struct chosen_completion {
    std::size_t kind;
    std::vector<std::pair<std::size_t, std::uint64_t>> takes;  // (size index, count)
};

class completion_search {
  public:
    completion_search(std::vector<std::uint64_t> values, std::vector<std::uint64_t> counts,
                      std::vector<medium_kind> kinds, search_budget& budget,
                      std::uint64_t step_limit, std::uint64_t seed)
        : rng_(seed),
          shuffle_(seed != 0),
          value_(std::move(values)),
          left_(std::move(counts)),
          kinds_(std::move(kinds)),
          budget_(budget),
          steps_left_(step_limit) {}

    search_outcome run() {
        wide_sum capacity = 0, total = 0;
        for (const medium_kind& k : kinds_) capacity += wide_sum(k.capacity) * k.count;
        for (std::size_t i = 0; i < value_.size(); ++i) total += wide_sum(value_[i]) * left_[i];
        if (total > capacity) return search_outcome::infeasible;
        // Waste beyond 2^64 only happens with room for everything many times over; cap it.
        const wide_sum slack = capacity - total;
        slack_ = slack > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(slack);
        const bool done = descend(0);
        if (done) return search_outcome::found;
        return gave_up() || cut_ ? search_outcome::stopped : search_outcome::infeasible;
    }
    const std::vector<chosen_completion>& path() const { return path_; }

  private:
    // Counts a step; true once the time or this search's own step allowance is spent.
    bool spend() {
        if (steps_left_ == 0) return true;
        --steps_left_;
        return budget_.spend();
    }
    bool gave_up() { return steps_left_ == 0 || budget_.expired(); }

    // True when a packing was found (path_ holds it); false when the subtree is exhausted or the
    // budget ran out.
    bool descend(std::uint64_t waste) {
        if (spend()) return false;
        const std::size_t d = value_.size();
        const std::size_t unit = opening_unit(waste);
        if (unit == d) return true;
        if (unit > d) return false;
        for (std::size_t kind = 0; kind < kinds_.size(); ++kind) {
            const medium_kind& k = kinds_[kind];
            if (k.count == 0 || k.capacity < value_[unit]) continue;
            std::vector<candidate> found;
            if (!fillings_around(unit, k.capacity, waste, found)) return false;
            for (const candidate& c : found) {
                if (try_filling(kind, c, waste)) return true;
                if (gave_up()) return false;
            }
        }
        return false;
    }

    // The unit the next medium opens with: the largest left, or with no waste left the one with
    // the fewest exact fillings. value_.size() when every unit is placed, more when this branch
    // cannot be completed (the waste allowed is used up, or a unit has no exact filling).
    std::size_t opening_unit(std::uint64_t waste) {
        const std::size_t d = value_.size();
        std::size_t largest = 0;
        while (largest < d && left_[largest] == 0) ++largest;
        if (largest == d) return d;
        std::size_t smallest = d - 1;
        while (left_[smallest] == 0) --smallest;
        // Media too small for any unit left are wasted whole.
        wide_sum dead = waste;
        for (const medium_kind& k : kinds_) {
            if (k.capacity < value_[smallest]) dead += wide_sum(k.capacity) * k.count;
        }
        if (dead > slack_) return d + 1;
        // With no waste left every medium must be filled exactly; then the unit with the fewest
        // ways to do so is placed first, and a unit with none ends this branch.
        if (waste == slack_) {
            const std::size_t pick = scarcest_unit();
            if (pick == d) return d + 1;
            if (pick != d + 1) largest = pick;
        }
        return largest;
    }

    // For exact filling with media of one capacity: the index of the unit with the fewest
    // fillings of one or two partners; d when some unit has none, d + 1 when the media differ
    // or some unit could take three or more partners (not counted here).
    std::size_t scarcest_unit() {
        const std::size_t d = value_.size();
        std::uint64_t capacity = 0;
        if (!one_capacity(capacity)) return d + 1;
        const std::vector<std::uint64_t> small = smallest_left(4);
        spend_more(d * d);
        std::size_t best = d + 1;
        std::uint64_t best_count = UINT64_MAX;
        for (std::size_t i = 0; i < d; ++i) {
            if (left_[i] == 0) continue;
            if (value_[i] > capacity) return d;
            const std::uint64_t target = capacity - value_[i];
            if (target == 0) return i;  // fills a medium alone
            if (three_fit_beside(i, target, small)) return d + 1;
            const std::uint64_t count = exact_partners(i, target);
            if (count == 0) return d;
            if (count < best_count) best_count = count, best = i;
        }
        return best;
    }
    // False when the media left differ in capacity; else capacity is theirs (0 with none left).
    bool one_capacity(std::uint64_t& capacity) const {
        for (const medium_kind& k : kinds_) {
            if (k.count == 0) continue;
            if (capacity != 0 && k.capacity != capacity) return false;
            capacity = k.capacity;
        }
        return true;
    }
    // The sizes of the most smallest units left, smallest first.
    std::vector<std::uint64_t> smallest_left(std::size_t most) const {
        std::vector<std::uint64_t> small;
        for (std::size_t i = value_.size(); i-- > 0 && small.size() < most;) {
            for (std::uint64_t c = 0; c < left_[i] && small.size() < most; ++c) {
                small.push_back(value_[i]);
            }
        }
        return small;
    }
    // Whether the three smallest other units fit beside unit i (target bytes left): then it may
    // take three partners or more.
    bool three_fit_beside(std::size_t i, std::uint64_t target,
                          const std::vector<std::uint64_t>& small) const {
        std::uint64_t three = 0;
        int used = 0;
        bool self_skipped = false;
        for (const std::uint64_t v : small) {
            if (!self_skipped && v == value_[i]) {
                self_skipped = true;
            } else if (used < 3) {
                three += v, ++used;
            }
        }
        return used == 3 && three <= target;
    }
    // The fillings of one or two partners that fill target bytes exactly beside unit i.
    std::uint64_t exact_partners(std::size_t i, std::uint64_t target) const {
        const std::size_t d = value_.size();
        const auto available = [&](std::size_t x) { return left_[x] - (x == i ? 1 : 0); };
        std::uint64_t count = 0;
        const auto single =
            std::lower_bound(value_.begin(), value_.end(), target, std::greater<std::uint64_t>());
        if (single != value_.end() && *single == target &&
            available(static_cast<std::size_t>(single - value_.begin())) > 0) {
            ++count;
        }
        // Pairs summing to target, by two pointers over the sizes (largest first).
        // A side with no unit left moves on; so does the one that takes the sum past target.
        for (std::size_t lo = 0, hi = d - 1; lo <= hi && hi < d;) {
            const bool lo_left = available(lo) > 0, hi_left = available(hi) > 0;
            const std::uint64_t sum = value_[lo] + value_[hi];
            if (!lo_left || (hi_left && sum > target)) {
                ++lo;
            } else if (!hi_left || sum < target) {
                --hi;
            } else {
                if (lo != hi || available(lo) >= 2) ++count;
                ++lo, --hi;
            }
        }
        return count;
    }
    // Bigger pieces of work count against the allowance as they do against the budget.
    void spend_more(std::uint64_t steps) {
        if (steps_left_ == 0) return;
        steps_left_ -= std::min(steps, steps_left_);
        budget_.spend(steps);
    }

    struct candidate {
        std::uint64_t leftover;
        std::vector<std::pair<std::size_t, std::uint64_t>> takes;
    };

    // Every undominated filling of a medium of capacity bytes around unit, least waste first (at
    // most fillings_kept of them). False when the budget ran out.
    bool fillings_around(std::size_t unit, std::uint64_t capacity, std::uint64_t waste,
                         std::vector<candidate>& found) {
        const std::size_t d = value_.size();
        suffix_.assign(d + 1, 0);  // deeper levels reuse these, so rebuild them here
        for (std::size_t i = d; i-- > 0;) {
            suffix_[i] = suffix_[i + 1] + wide_sum(value_[i]) * left_[i];
        }
        take_.assign(d, 0);
        take_[unit] = 1;
        --left_[unit];
        largest_ = unit;
        const bool complete = enumerate(0, capacity - value_[unit], slack_ - waste, found);
        ++left_[unit];
        if (!complete) return false;
        if (shuffle_) seeded_shuffle(found, rng_);
        keep_least_waste(found);
        return true;
    }

    // Fills a medium of the given kind with c and goes on from there; undone unless that found a
    // packing.
    bool try_filling(std::size_t kind, const candidate& c, std::uint64_t waste) {
        for (const auto& t : c.takes) left_[t.first] -= t.second;
        --kinds_[kind].count;
        path_.push_back({kind, c.takes});
        if (descend(waste + c.leftover)) return true;
        path_.pop_back();
        ++kinds_[kind].count;
        for (const auto& t : c.takes) left_[t.first] += t.second;
        return false;
    }

    // Chooses how many of each size from index j on join the medium (room bytes left). take_
    // holds the counts so far and left_ the units not taken. limit is the most room the finished
    // medium may keep: the waste still allowed, and below every size left out so far (a set
    // that leaves out a unit that would fit is not maximal). False when the budget ran out.
    bool enumerate(std::size_t j, std::uint64_t room, std::uint64_t limit,
                   std::vector<candidate>& out) {
        if (spend()) return false;
        const std::size_t d = value_.size();
        while (j < d && (left_[j] == 0 || value_[j] > room)) ++j;
        if (room > limit) {
            // Everything from j on would still not fill the medium closely enough.
            const wide_sum reachable = suffix_[j] - (j <= largest_ ? value_[largest_] : 0);
            if (reachable < wide_sum(room - limit)) return true;
        }
        if (j == d) {
            if (room <= limit) {
                spend_more(d);  // the dominance test walks every size
                record(room, out);
            }
            return true;
        }
        const std::uint64_t most = std::min<std::uint64_t>(left_[j], room / value_[j]);
        for (std::uint64_t c = most + 1; c-- > 0;) {
            const std::uint64_t next_limit =
                c < left_[j] ? std::min<std::uint64_t>(limit, value_[j] - 1) : limit;
            take_[j] += c;
            left_[j] -= c;
            const bool ok = enumerate(j + 1, room - c * value_[j], next_limit, out);
            left_[j] += c;
            take_[j] -= c;
            if (!ok) return false;
        }
        return true;
    }

    // Orders fillings by leftover (stable, so the same input keeps the same order) and keeps the
    // first fillings_kept of them.
    void keep_least_waste(std::vector<candidate>& found) {
        std::stable_sort(found.begin(), found.end(), [](const candidate& a, const candidate& b) {
            return a.leftover < b.leftover;
        });
        if (found.size() > fillings_kept) {
            found.resize(fillings_kept);
            cut_ = true;
        }
    }

    // A maximal choice: keep it unless a unit left out, larger than one it holds, could take
    // that one's place (the swap fills the medium at least as well).
    void record(std::uint64_t room, std::vector<candidate>& out) {
        const std::size_t d = value_.size();
        std::size_t nearest_unused = d;  // the smallest unused size above index i
        for (std::size_t i = 0; i < d; ++i) {
            if (take_[i] > 0 && nearest_unused < d && value_[nearest_unused] - value_[i] <= room) {
                return;
            }
            if (left_[i] > 0) nearest_unused = i;
        }
        candidate c{room, {}};
        for (std::size_t i = 0; i < d; ++i) {
            if (take_[i] > 0) c.takes.push_back({i, take_[i]});
        }
        out.push_back(std::move(c));
        if (out.size() >= 2 * fillings_kept) keep_least_waste(out);
    }

    std::mt19937_64 rng_;
    bool shuffle_;
    std::vector<std::uint64_t> value_;  // distinct sizes, decreasing
    std::vector<std::uint64_t> left_;   // units of each size not yet placed
    std::vector<medium_kind> kinds_;    // media of each kind not yet filled
    search_budget& budget_;
    std::uint64_t steps_left_;
    std::uint64_t slack_ = 0;
    bool cut_ = false;  // some medium's fillings were dropped
    std::size_t largest_ = 0;
    std::vector<wide_sum> suffix_;
    std::vector<std::uint64_t> take_;
    std::vector<chosen_completion> path_;
};

}  // namespace

completion_result pack_into_kinds(const std::vector<std::size_t>& units,
                                  const std::vector<std::uint64_t>& sizes,
                                  const std::vector<medium_kind>& kinds, search_budget& budget,
                                  std::uint64_t step_limit, std::uint64_t seed) {
    std::map<std::uint64_t, std::vector<std::size_t>, std::greater<>> by_size;
    for (const std::size_t u : units) by_size[sizes[u]].push_back(u);
    std::vector<std::uint64_t> values, counts;
    for (const auto& entry : by_size) {
        values.push_back(entry.first);
        counts.push_back(entry.second.size());
    }
    completion_search search(values, counts, kinds, budget, step_limit, seed);
    completion_result result;
    result.outcome = search.run();
    if (result.outcome != search_outcome::found) return result;
    result.media_of_kind.resize(kinds.size());
    std::vector<std::size_t> next(values.size(), 0);
    std::vector<std::vector<std::size_t>*> lists;
    lists.reserve(by_size.size());
    for (auto& entry : by_size) lists.push_back(&entry.second);
    for (const chosen_completion& c : search.path()) {
        std::vector<std::size_t> medium;
        for (const auto& t : c.takes) {
            for (std::uint64_t n = 0; n < t.second; ++n)
                medium.push_back((*lists[t.first])[next[t.first]++]);
        }
        result.media_of_kind[c.kind].push_back(std::move(medium));
    }
    return result;
}
