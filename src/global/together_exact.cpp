// The exact search of --together over the packings of a few units, media in every order.
#include "global/together_exact.hpp"

#include <algorithm>

#include "base/wide_sum.hpp"

namespace {

// The problems it takes: beyond these the packings are too many to weigh every one.
constexpr std::size_t exact_max_units = 12;
constexpr std::uint64_t exact_max_media = 6;
constexpr std::uint64_t exact_max_folders = 64;  // a folder's media fit one word
// Placements tried before it gives up.
constexpr std::uint64_t exact_node_limit = 2000000;

bool beats(const together_score& a, const together_score& b) {
    if (a.media != b.media) return a.media < b.media;
    if (a.within != b.within) return a.within;
    if (a.spread != b.spread) return a.spread < b.spread;
    return a.last_free > b.last_free;
}

class exact_together {
  public:
    exact_together(const together_problem& problem, const together_score& to_beat)
        : problem_(problem), best_(to_beat) {
        for (std::size_t u = 0; u < problem.sizes.size(); ++u) {
            if (problem.sizes[u] > 0) units_.push_back(u);
        }
        // Folder by folder, largest first: a folder's units meet early, so its spread shows soon.
        std::sort(units_.begin(), units_.end(), [&](std::size_t a, std::size_t b) {
            if (problem.folder_of[a] != problem.folder_of[b]) {
                return problem.folder_of[a] < problem.folder_of[b];
            }
            return problem.sizes[a] != problem.sizes[b] ? problem.sizes[a] > problem.sizes[b]
                                                        : a < b;
        });
        blocks_.resize(problem.media);
        room_.resize(problem.media);
        for (std::uint64_t b = 0; b < problem.media; ++b) room_[b] = problem.capacity.of(b);
        on_media_.assign(problem.folders, 0);
        least_media_ = volume_media();
    }

    bool fits() const {
        return units_.size() <= exact_max_units && problem_.media <= exact_max_media &&
               problem_.folders <= exact_max_folders;
    }

    bool search(packing& p) {
        place(0);
        if (!found_ || nodes_ >= exact_node_limit) return false;
        p = std::move(best_packing_);
        return true;
    }

  private:
    // Unit k onto medium 1, a medium in use, or the next new one (the others are alike).
    void place(std::size_t k) {
        if (++nodes_ >= exact_node_limit) return;
        if (k == units_.size()) {
            weigh();
            return;
        }
        const std::size_t u = units_[k];
        const std::size_t f = problem_.folder_of[u];
        const std::size_t last = std::min<std::size_t>(used_ + 1, problem_.media - 1);
        for (std::size_t b = 0; b <= last; ++b) {
            if (room_[b] < problem_.sizes[u]) continue;
            const std::uint64_t mask = on_media_[f];
            const std::uint64_t bit = std::uint64_t(1) << b;
            const bool cuts = mask != 0 && (mask & bit) == 0;
            const bool spreads = cuts && (mask & (mask - 1)) == 0;
            if (spreads && pruned(spread_ + 1)) continue;
            const std::size_t used_before = used_;
            if (b > used_) used_ = b;
            blocks_[b].push_back(u);
            room_[b] -= problem_.sizes[u];
            on_media_[f] = mask | bit;
            spread_ += spreads ? 1 : 0;
            cuts_ += cuts ? 1 : 0;
            place(k + 1);
            cuts_ -= cuts ? 1 : 0;
            spread_ -= spreads ? 1 : 0;
            on_media_[f] = mask;
            room_[b] += problem_.sizes[u];
            blocks_[b].pop_back();
            used_ = used_before;
        }
    }

    // No layout with as many folders spread can beat the best once its media count is the least
    // the volume allows and it cuts at most one folder at each boundary.
    bool pruned(std::size_t spread) const {
        return spread > best_.spread && best_.media <= least_media_ && best_.within;
    }

    std::uint64_t volume_media() const {
        wide_sum total = 0;
        for (const std::size_t u : units_) total += problem_.sizes[u];
        if (total <= problem_.capacity.first) return 1;
        const wide_sum rest = total - problem_.capacity.first;
        return static_cast<std::uint64_t>(1 + (rest + problem_.capacity.others - 1) /
                                                  problem_.capacity.others);
    }

    std::uint64_t largest(std::size_t b) const {
        std::uint64_t most = 0;
        for (const std::size_t u : blocks_[b]) most = std::max(most, problem_.sizes[u]);
        return most;
    }

    // A complete packing: the orders of its media after the first that the fill replays, the one
    // with the most room on the last.
    void weigh() {
        together_score score{1 + used_, spread_, 0, cuts_ <= used_};
        if (used_ == 0) {
            score.last_free = room_[0];
            if (beats(score, best_)) take(score, {});
            return;
        }
        std::vector<std::size_t> order, best_order;
        std::vector<char> taken(used_ + 1, 0);
        std::uint64_t best_room = 0;
        bool any = false;
        arrange(0, order, taken, any, best_room, best_order);
        score.last_free = best_room;
        if (any && beats(score, best_)) take(score, best_order);
    }

    void arrange(std::size_t previous, std::vector<std::size_t>& order, std::vector<char>& taken,
                 bool& any, std::uint64_t& best_room, std::vector<std::size_t>& best_order) {
        if (order.size() == used_) {
            if (!any || room_[order.back()] > best_room) {
                any = true;
                best_room = room_[order.back()];
                best_order = order;
            }
            return;
        }
        for (std::size_t b = 1; b <= used_; ++b) {
            if (taken[b] || largest(b) <= room_[previous]) continue;
            taken[b] = 1;
            order.push_back(b);
            arrange(b, order, taken, any, best_room, best_order);
            order.pop_back();
            taken[b] = 0;
        }
    }

    void take(const together_score& score, const std::vector<std::size_t>& order) {
        best_ = score;
        found_ = true;
        best_packing_.media.assign(1, blocks_[0]);
        for (const std::size_t b : order) best_packing_.media.push_back(blocks_[b]);
        for (auto& medium : best_packing_.media) {
            std::sort(medium.begin(), medium.end(), [&](std::size_t a, std::size_t c) {
                return problem_.sizes[a] != problem_.sizes[c]
                           ? problem_.sizes[a] > problem_.sizes[c]
                           : a < c;
            });
        }
    }

    const together_problem& problem_;
    together_score best_;
    std::vector<std::size_t> units_;
    std::vector<std::vector<std::size_t>> blocks_;  // block 0 is medium 1
    std::vector<std::uint64_t> room_;
    std::vector<std::uint64_t> on_media_;  // per folder, the blocks holding one of its units
    std::size_t used_ = 0;                 // the highest block in use after the first
    std::size_t spread_ = 0;
    std::size_t cuts_ = 0;           // for each folder, the media it lies on less one
    std::uint64_t least_media_ = 1;  // what the units' volume needs at least
    std::uint64_t nodes_ = 0;
    bool found_ = false;
    packing best_packing_;
};

}  // namespace

bool fewest_spread_exactly(const together_problem& problem, const together_score& to_beat,
                           packing& p) {
    if (problem.media == 0) return false;
    exact_together search(problem, to_beat);
    return search.fits() && search.search(p);
}
