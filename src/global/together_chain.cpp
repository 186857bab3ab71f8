// The media filled in turn by folders, cutting at most one folder at each boundary.
#include "global/together_chain.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/saturating_sum.hpp"
#include "base/wide_sum.hpp"
#include "global/subset_sum.hpp"

namespace {

// Allowances of the subset searches, in nodes: over the whole folders for a medium's room, and
// over one folder's units for what is left of it.
constexpr std::uint64_t whole_fill_nodes = 4000;
constexpr std::uint64_t cut_fill_nodes = 2000;
// The folders weighed for the cut at one boundary, beside those that fit no medium.
constexpr std::size_t cut_candidates = 12;
// A room smaller than a unit cannot be filled by cutting a folder: the whole folders are also
// tried on a room this many average units smaller, which the cut then fills.
constexpr std::uint64_t cut_room_units = 4;
// A cut that leaves at most this much room is taken without weighing the other choices.
constexpr std::uint64_t close_enough_room = 4096;
constexpr std::size_t no_folder = static_cast<std::size_t>(-1);

// The fullest choice of a folder's units is exact up to this many units, by meeting in the middle
// (2^12 sums a half); the depth-first search of fullest_subset, bounded in nodes, rarely finds the
// last bytes of a medium's room, and those decide whether the media count holds.
constexpr std::size_t exact_cut_units = 24;

// The sums of every choice of items[from, to), ascending, each with its choice as bits: merged
// item by item, so no sorting.
std::vector<std::pair<std::uint64_t, std::uint32_t>> ascending_sums(
    const std::vector<std::uint64_t>& item, std::size_t from, std::size_t to) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> sums{{0, 0}}, with, merged;
    for (std::size_t i = from; i < to; ++i) {
        with = sums;
        for (auto& [sum, mask] : with) sum += item[i], mask |= 1u << (i - from);
        merged.resize(sums.size() * 2);
        std::merge(sums.begin(), sums.end(), with.begin(), with.end(), merged.begin());
        sums.swap(merged);
    }
    return sums;
}

// The largest sum of items within capacity, and in keep the items that make it: the sums of
// either half ascending, walked against each other.
std::uint64_t fullest_of_few(const std::vector<std::uint64_t>& item, std::uint64_t capacity,
                             std::vector<char>& keep) {
    const std::size_t n = item.size(), low = n / 2;
    const auto first = ascending_sums(item, 0, low);
    const auto second = ascending_sums(item, low, n);
    std::uint64_t best = 0;
    std::uint32_t best_first = 0, best_second = 0;
    std::size_t j = second.size();
    for (const auto& [sum, mask] : first) {
        if (sum > capacity) break;
        while (j > 0 && second[j - 1].first > capacity - sum) --j;
        if (j == 0) break;  // {0, 0} leads second: never here while sum fits
        const auto& [rest, rest_mask] = second[j - 1];
        if (sum + rest > best) best = sum + rest, best_first = mask, best_second = rest_mask;
        if (best == capacity) break;
    }
    keep.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t bit =
            i < low ? (best_first >> i) & 1u : (best_second >> (i - low)) & 1u;
        keep[i] = static_cast<char>(bit);
    }
    return best;
}

// The fullest choice of a folder's units within capacity: exact for a few, else searched.
std::uint64_t fullest_units(const std::vector<std::uint64_t>& item, std::uint64_t capacity,
                            std::vector<char>& keep) {
    if (item.size() <= exact_cut_units) return fullest_of_few(item, capacity, keep);
    std::uint64_t nodes = 0;
    return fullest_subset(item, capacity, cut_fill_nodes, keep, nodes);
}

struct folder_units {
    std::vector<std::size_t> units;  // nonzero units, largest first
    std::uint64_t bytes = 0;         // saturating
};

// One way of filling a medium: whole waiting folders, and part of one folder.
struct medium_fill {
    std::vector<char> whole;            // per waiting folder, whether it goes on whole
    std::size_t cut = no_folder;        // the folder cut
    std::vector<std::size_t> cut_part;  // its units that go on
    std::vector<std::size_t> cut_rest;  // its units that wait for the next medium
    std::uint64_t room = 0;             // left over
};

class folder_chain {
  public:
    folder_chain(const together_problem& problem, std::uint64_t allowance)
        : problem_(problem), allowance_(allowance), folders_(problem.folders) {
        std::uint64_t units = 0;
        wide_sum bytes = 0;
        for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
            if (problem.sizes[u] == 0) continue;
            folder_units& f = folders_[problem.folder_of[u]];
            f.units.push_back(u);
            f.bytes = add_saturating(f.bytes, problem.sizes[u]);
            ++units;
            bytes += problem.sizes[u];
        }
        average_unit_ = units == 0 ? 0 : static_cast<std::uint64_t>(bytes / units);
        for (std::size_t f = 0; f < folders_.size(); ++f) {
            std::sort(folders_[f].units.begin(), folders_[f].units.end(),
                      [&](std::size_t a, std::size_t b) {
                          return problem.sizes[a] != problem.sizes[b]
                                     ? problem.sizes[a] > problem.sizes[b]
                                     : a < b;
                      });
            if (!folders_[f].units.empty()) waiting_.push_back(f);
        }
        std::sort(waiting_.begin(), waiting_.end(), [&](std::size_t a, std::size_t b) {
            return folders_[a].bytes != folders_[b].bytes ? folders_[a].bytes > folders_[b].bytes
                                                          : a < b;
        });
    }

    bool fill(packing& p) {
        p.media.clear();
        for (std::uint64_t k = 0; k < problem_.media; ++k) {
            p.media.emplace_back();
            std::vector<std::size_t>& medium = p.media.back();
            std::uint64_t room = problem_.capacity.of(k);
            if (k + 1 == problem_.media) return fill_last(medium, room);
            medium_fill fill;
            if (cut_ == no_folder) {
                fill = fresh_fill(room);
            } else {
                // The folder cut before goes on across this boundary too (and no other is cut
                // here), unless all of its rest, then a fresh fill, leaves no more room.
                fill = cut_fill(room, whole_folders(room), {cut_});
                if (cut_bytes_ <= room) {
                    medium_fill after_rest = fresh_fill(room - cut_bytes_);
                    if (after_rest.room <= fill.room) {
                        medium.insert(medium.end(), cut_rest_.begin(), cut_rest_.end());
                        cut_ = no_folder;
                        cut_rest_.clear();
                        fill = std::move(after_rest);
                    }
                }
            }
            waste_ += fill.room;
            commit(fill, medium);
        }
        return waiting_.empty() && cut_ == no_folder;
    }

  private:
    std::vector<std::uint64_t> sizes_of(const std::vector<std::size_t>& units) const {
        std::vector<std::uint64_t> item;
        item.reserve(units.size());
        for (const std::size_t u : units) item.push_back(problem_.sizes[u]);
        return item;
    }

    // The fullest whole folders within room, and a new cut where the waste allowed so far or a
    // folder larger than a medium asks for one.
    medium_fill fresh_fill(std::uint64_t room) const {
        medium_fill fill = whole_folders(room);
        if (fill.room > 0 && !waiting_.empty() && (waste_ + fill.room > allowance_ || must_cut())) {
            fill = cut_fill(room, std::move(fill), cut_choices());
        }
        return fill;
    }

    // The fullest choice of whole waiting folders within room.
    medium_fill whole_folders(std::uint64_t room) const {
        std::vector<std::uint64_t> item;
        item.reserve(waiting_.size());
        for (const std::size_t f : waiting_) item.push_back(folders_[f].bytes);
        medium_fill fill;
        std::uint64_t nodes = 0;
        fill.room = room - fullest_subset(item, room, whole_fill_nodes, fill.whole, nodes);
        return fill;
    }

    // A folder that fits no medium is cut whatever happens: cutting it costs nothing more.
    bool must_cut() const { return folders_[waiting_.front()].bytes > problem_.capacity.others; }

    // The folders weighed for a new cut: those that fit no medium, or else some spread over all.
    std::vector<std::size_t> cut_choices() const {
        std::vector<std::size_t> choices;
        for (std::size_t k = 0; k < waiting_.size() && choices.size() < cut_candidates &&
                                folders_[waiting_[k]].bytes > problem_.capacity.others;
             ++k) {
            choices.push_back(waiting_[k]);
        }
        if (!choices.empty()) return choices;
        const std::size_t step = std::max<std::size_t>(1, waiting_.size() / cut_candidates);
        for (std::size_t i = 0; i < waiting_.size(); i += step) choices.push_back(waiting_[i]);
        return choices;
    }

    // The units of folder f not placed yet.
    const std::vector<std::size_t>& units_left(std::size_t f) const {
        return f == cut_ ? cut_rest_ : folders_[f].units;
    }

    bool goes_whole(const medium_fill& fill, std::size_t f) const {
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (waiting_[i] == f) return fill.whole[i] != 0;
        }
        return false;
    }

    // Fills what base leaves with the units of one of the choices, the fullest.
    void cut_into(medium_fill& base, const std::vector<std::size_t>& choices) const {
        for (const std::size_t f : choices) {
            if (goes_whole(base, f)) continue;
            const std::vector<std::size_t>& units = units_left(f);
            std::vector<char> keep;
            const std::uint64_t room = base.cut == no_folder
                                           ? base.room
                                           : base.room + medium_load(base.cut_part, problem_.sizes);
            const std::uint64_t placed = fullest_units(sizes_of(units), room, keep);
            if (placed == 0 || room - placed >= base.room) continue;
            base.cut = f;
            base.cut_part.clear();
            base.cut_rest.clear();
            for (std::size_t j = 0; j < units.size(); ++j) {
                (keep[j] ? base.cut_part : base.cut_rest).push_back(units[j]);
            }
            base.room = room - placed;
            if (base.room <= close_enough_room) return;
        }
    }

    // The cut after the fullest whole folders, or after whole folders that leave a few units'
    // room for it: whichever leaves less.
    medium_fill cut_fill(std::uint64_t room, medium_fill fullest,
                         const std::vector<std::size_t>& choices) const {
        cut_into(fullest, choices);
        const std::uint64_t kept_back = std::min(room, cut_room_units * average_unit_);
        if (fullest.room == 0 || kept_back == 0) return fullest;
        medium_fill roomier = whole_folders(room - kept_back);
        roomier.room += kept_back;
        cut_into(roomier, choices);
        return roomier.room < fullest.room ? roomier : fullest;
    }

    void commit(const medium_fill& fill, std::vector<std::size_t>& medium) {
        std::vector<std::size_t> still;
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            const std::size_t f = waiting_[i];
            if (fill.whole[i]) {
                medium.insert(medium.end(), folders_[f].units.begin(), folders_[f].units.end());
            } else if (f != fill.cut) {
                still.push_back(f);
            }
        }
        waiting_ = std::move(still);
        if (fill.cut == no_folder) {
            // A cut folder that none of its units went on waits on.
            return;
        }
        medium.insert(medium.end(), fill.cut_part.begin(), fill.cut_part.end());
        cut_ = fill.cut_rest.empty() ? no_folder : fill.cut;
        cut_rest_ = fill.cut_rest;
        cut_bytes_ = medium_load(cut_rest_, problem_.sizes);
    }

    bool fill_last(std::vector<std::size_t>& medium, std::uint64_t room) {
        wide_sum left = cut_ == no_folder ? 0 : cut_bytes_;
        for (const std::size_t f : waiting_) left += folders_[f].bytes;
        if (left > room) return false;
        if (cut_ != no_folder) medium.insert(medium.end(), cut_rest_.begin(), cut_rest_.end());
        for (const std::size_t f : waiting_) {
            medium.insert(medium.end(), folders_[f].units.begin(), folders_[f].units.end());
        }
        waiting_.clear();
        cut_ = no_folder;
        return true;
    }

    const together_problem& problem_;
    std::uint64_t allowance_;
    std::vector<folder_units> folders_;
    std::uint64_t average_unit_ = 0;
    std::vector<std::size_t> waiting_;   // folders not placed at all, largest first
    std::size_t cut_ = no_folder;        // the folder cut at the last boundary, while units wait
    std::vector<std::size_t> cut_rest_;  // its units not placed yet, largest first
    std::uint64_t cut_bytes_ = 0;
    std::uint64_t waste_ = 0;  // room left on the media filled so far
};

}  // namespace

bool fill_folders_in_turn(const together_problem& problem, std::uint64_t allowance, packing& p) {
    if (problem.media == 0) return false;
    return folder_chain(problem, allowance).fill(p);
}
