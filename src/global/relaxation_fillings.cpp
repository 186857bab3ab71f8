// The fillings of one medium: depth-first walks over the kinds in order of value per byte, bounded
// by the fractional filling, and a table over the loads for small capacities.
#include "global/relaxation_fillings.hpp"

#include <algorithm>

namespace {

class pattern_walk {
  public:
    pattern_walk(const std::vector<unit_kind>& kinds, const std::vector<double>& values,
                 std::uint64_t capacity, search_budget& budget,
                 std::uint64_t node_limit = UINT64_MAX)
        : kinds_(kinds),
          values_(values),
          budget_(budget),
          capacity_(capacity),
          node_limit_(node_limit) {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (values[i] > 0 && kinds[i].size <= capacity && kinds[i].count > 0) {
                order_.push_back(i);
            }
        }
        // Densest first, ties by kind index, so the walk is the same on every machine.
        std::sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            const double da = values[a] / static_cast<double>(kinds[a].size);
            const double db = values[b] / static_cast<double>(kinds[b].size);
            return da != db ? da > db : a < b;
        });
        take_.assign(kinds.size(), 0);
    }

    // Calls found(value) at every filling that may reach the threshold the caller keeps in
    // *threshold; stops when found returns false or the budget runs out.
    template <typename Found>
    bool walk(const double* threshold, Found&& found) {
        threshold_ = threshold;
        return descend(0, capacity_, 0.0, found);
    }

    // True when the last walk stopped at the node limit.
    bool cut() const { return cut_; }

    medium_pattern current(double value) const {
        medium_pattern p;
        for (std::size_t i = 0; i < take_.size(); ++i) {
            if (take_[i] > 0) p.takes.push_back({i, take_[i]});
        }
        p.value = value;
        return p;
    }

  private:
    // The value of filling room from position j on, units divisible.
    double bound(std::size_t j, std::uint64_t room) const {
        double v = 0;
        for (; j < order_.size() && room > 0; ++j) {
            const unit_kind& k = kinds_[order_[j]];
            const std::uint64_t whole = std::min(k.count, room / k.size);
            v += static_cast<double>(whole) * values_[order_[j]];
            room -= whole * k.size;
            if (whole < k.count) {
                v += values_[order_[j]] * static_cast<double>(room) / static_cast<double>(k.size);
                break;
            }
        }
        return v;
    }

    template <typename Found>
    bool descend(std::size_t j, std::uint64_t room, double value, Found& found) {
        if (budget_.spend()) return false;
        if (++nodes_ > node_limit_) {
            cut_ = true;
            return false;
        }
        if (value + bound(j, room) < *threshold_ - 1e-9) return true;
        if (j == order_.size()) return found(value);
        const std::size_t i = order_[j];
        const std::uint64_t most = std::min(kinds_[i].count, room / kinds_[i].size);
        for (std::uint64_t c = most + 1; c-- > 0;) {
            take_[i] = c;
            if (!descend(j + 1, room - c * kinds_[i].size, value + values_[i] * double(c), found)) {
                take_[i] = 0;
                return false;
            }
        }
        take_[i] = 0;
        return true;
    }

    const std::vector<unit_kind>& kinds_;
    const std::vector<double>& values_;
    search_budget& budget_;
    std::uint64_t capacity_;
    std::vector<std::size_t> order_;
    std::vector<std::uint64_t> take_;
    const double* threshold_ = nullptr;
    std::uint64_t nodes_ = 0, node_limit_;
    bool cut_ = false;
};

// The most cells (parts times bytes of capacity) for which the table is used; above that, the
// depth-first walk.
constexpr std::uint64_t table_cells = std::uint64_t(1) << 24;
// The nodes the walk gets before the table takes over, when a table is possible.
constexpr std::uint64_t walk_nodes_before_table = 100000;

// Over a table of the best value at every exact load: the kinds split into parts of 1, 2, 4, ...
// units, each taken or not. Its cost grows with the capacity, not with how alike the kinds are,
// which is what makes the walk slow on many kinds of near-equal value per byte. Returns the best
// filling of each of the count most valuable loads.
std::vector<medium_pattern> best_by_load(
    const std::vector<unit_kind>& kinds, const std::vector<double>& values, std::uint64_t capacity,
    const std::vector<std::pair<std::size_t, std::uint64_t>>& parts, std::size_t count,
    double floor, search_budget& budget) {
    const std::size_t width = static_cast<std::size_t>(capacity) + 1;
    std::vector<double> best(width, -1.0);  // -1: no filling has this load
    best[0] = 0;
    std::vector<bool> took(parts.size() * width, false);
    for (std::size_t j = 0; j < parts.size(); ++j) {
        if (budget.spend(width / 64 + 1)) return {};
        const auto [kind, units] = parts[j];
        const std::size_t weight = static_cast<std::size_t>(kinds[kind].size * units);
        const double value = values[kind] * static_cast<double>(units);
        for (std::size_t c = width; c-- > weight;) {
            if (best[c - weight] >= 0 && best[c - weight] + value > best[c] + 1e-12) {
                best[c] = best[c - weight] + value;
                took[j * width + c] = true;
            }
        }
    }
    std::vector<std::size_t> loads;
    for (std::size_t c = 0; c < width; ++c) {
        if (best[c] > floor + 1e-9) loads.push_back(c);
    }
    const std::size_t kept = std::min(count, loads.size());
    std::partial_sort(loads.begin(), loads.begin() + static_cast<std::ptrdiff_t>(kept), loads.end(),
                      [&](std::size_t a, std::size_t b) {
                          return best[a] != best[b] ? best[a] > best[b] : a < b;
                      });
    std::vector<medium_pattern> out;
    for (std::size_t n = 0; n < kept; ++n) {
        std::vector<std::uint64_t> take(kinds.size(), 0);
        std::size_t c = loads[n];
        for (std::size_t j = parts.size(); j-- > 0;) {
            if (!took[j * width + c]) continue;
            take[parts[j].first] += parts[j].second;
            c -= static_cast<std::size_t>(kinds[parts[j].first].size * parts[j].second);
        }
        medium_pattern p;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            if (take[i] > 0) p.takes.push_back({i, take[i]});
        }
        p.value = best[loads[n]];
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace

std::vector<medium_pattern> most_valuable_patterns(const std::vector<unit_kind>& kinds,
                                                   const std::vector<double>& values,
                                                   std::uint64_t capacity, std::size_t count,
                                                   double floor, search_budget& budget) {
    std::vector<std::pair<std::size_t, std::uint64_t>> parts;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (values[i] <= 0 || kinds[i].size > capacity) continue;
        for (std::uint64_t left = kinds[i].count, units = 1; left > 0; units *= 2) {
            parts.push_back({i, std::min(units, left)});
            left -= parts.back().second;
        }
    }
    const bool table = capacity < table_cells && (capacity + 1) * parts.size() <= table_cells;
    // The walk is quick on most duals but can take millions of nodes on kinds of near-equal value
    // per byte; when a table is possible, the walk's nodes are limited.
    pattern_walk w(kinds, values, capacity, budget, table ? walk_nodes_before_table : UINT64_MAX);
    // Best first; once full, the walk only looks for fillings better than the worst kept.
    std::vector<medium_pattern> best;
    double threshold = floor + 1e-9;
    const auto worse = [](const medium_pattern& a, const medium_pattern& b) {
        return a.value > b.value;
    };
    w.walk(&threshold, [&](double value) {
        if (value < threshold) return true;
        medium_pattern p = w.current(value);
        best.insert(std::upper_bound(best.begin(), best.end(), p, worse), std::move(p));
        if (best.size() > count) best.pop_back();
        if (best.size() == count) threshold = best.back().value * (1 + 1e-12);
        return true;
    });
    // A walk cut short that found fillings worth more than floor returns those; only when it found
    // none does the table have to settle whether there is one.
    if (w.cut() && best.empty()) {
        return best_by_load(kinds, values, capacity, parts, count, floor, budget);
    }
    return best;
}

std::vector<medium_pattern> patterns_worth(const std::vector<unit_kind>& kinds,
                                           const std::vector<double>& values,
                                           std::uint64_t capacity, double threshold,
                                           std::size_t limit, search_budget& budget,
                                           bool& complete) {
    pattern_walk w(kinds, values, capacity, budget);
    std::vector<medium_pattern> out;
    bool cut = false;
    const bool finished = w.walk(&threshold, [&](double value) {
        if (value < threshold - 1e-9) return true;
        if (out.size() == limit) {
            cut = true;
            return false;
        }
        out.push_back(w.current(value));
        return true;
    });
    complete = finished && !cut;
    return out;
}
