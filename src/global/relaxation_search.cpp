// The relaxation's fillings: solving it, listing the fillings that can take part in a packing
// with a given media count, and covering the units with them.
#include "global/relaxation_search.hpp"

#include <cmath>

#include <algorithm>
#include <map>

#include "global/relaxation_dive.hpp"

namespace {

// The most fillings listed. More means the duals leave so much freedom that the integer search
// over them rarely ends, and over part of them rarely finds anything: the step gives up.
constexpr std::size_t patterns_kept = 10000;
// The most kinds of unit (rows of the relaxation) it takes on.
constexpr std::size_t kinds_kept = 2000;
// Rounding room for the floating-point reduced costs.
constexpr double tolerance = 1e-7;
// What the simplex's rounding may take off the relaxation's optimum.
constexpr double bound_tolerance = 1e-6;

}  // namespace

pattern_search::pattern_search(const std::vector<std::size_t>& units,
                               const std::vector<std::uint64_t>& sizes,
                               const media_capacity& capacity)
    : sizes_(sizes), capacity_(capacity.others) {
    usable_ = master_lp_available() && capacity.first == capacity.others && !units.empty();
    if (!usable_) return;
    std::map<std::uint64_t, std::vector<std::size_t>, std::greater<>> by_size;
    for (const std::size_t u : units) by_size[sizes[u]].push_back(u);
    for (auto& entry : by_size) {
        kinds_.push_back({entry.first, entry.second.size()});
        members_.push_back(std::move(entry.second));
    }
    usable_ = kinds_.size() <= kinds_kept;
}

std::uint64_t pattern_search::proven_media() const {
    if (!relaxation_.solved) return 0;
    // The pricing is exact, so every filling is worth at most 1 + 1e-9 under the duals: the
    // optimum over that is a lower bound on any packing.
    const double media = relaxation_.media / (1 + 1e-9) - bound_tolerance;
    return media <= 0 ? 0 : static_cast<std::uint64_t>(std::ceil(media));
}

bool pattern_search::solve(const packing& best, std::uint64_t step_limit, search_budget& budget) {
    if (usable_ && !relaxation_.solved) {
        relaxation_ = solve_master_lp(kinds_, capacity_, fillings_of(best), step_limit, budget);
    }
    return relaxation_.solved;
}

bool pattern_search::pack(const packing& best, std::uint64_t media, std::uint64_t step_limit,
                          search_budget& budget, packing& p) {
    if (!usable_ || media == 0 || !solve(best, step_limit, budget)) return false;
    const double slack = static_cast<double>(media) - relaxation_.media;
    // With a whole medium to spare almost every filling would qualify.
    if (slack < -tolerance || slack >= 1) return false;
    if (listed_for_ != media) {
        const std::vector<double>& values = relaxation_.values;
        bool complete = false;
        patterns_ = patterns_worth(kinds_, values, capacity_, 1 - slack - tolerance, patterns_kept,
                                   budget, complete);
        if (budget.expired()) return false;
        listed_for_ = media;
        if (!complete) patterns_.clear();
    }
    if (patterns_.empty()) return false;
    // The units worth nothing to the relaxation are placed after the cover, in the room it leaves.
    std::vector<char> needed(kinds_.size());
    std::uint64_t room_needed = 0;
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        needed[k] = relaxation_.values[k] > 0;
        if (!needed[k]) room_needed += kinds_[k].size * kinds_[k].count;
    }
    std::vector<std::uint64_t> counts;
    if (!cover_with_patterns(kinds_, needed, patterns_, media, capacity_, room_needed, step_limit,
                             budget, counts)) {
        return false;
    }
    return place_units(counts, media, p);
}

std::vector<medium_pattern> pattern_search::fillings_of(const packing& layout) const {
    std::vector<std::size_t> kind_of(sizes_.size());
    for (std::size_t k = 0; k < members_.size(); ++k) {
        for (const std::size_t u : members_[k]) kind_of[u] = k;
    }
    std::vector<medium_pattern> fillings;
    for (const auto& medium : layout.media) {
        std::map<std::size_t, std::uint64_t> counts;
        for (const std::size_t u : medium) ++counts[kind_of[u]];
        if (!counts.empty()) fillings.push_back({{counts.begin(), counts.end()}, 0});
    }
    return fillings;
}

bool pattern_search::dive(const packing& best, std::uint64_t media, std::uint64_t step_limit,
                          std::uint64_t seed, std::size_t first_try, search_budget& budget,
                          packing& p) const {
    if (!usable_ || media == 0) return false;
    std::vector<medium_pattern> fillings;
    if (!dive_for_media(kinds_, capacity_, media, fillings_of(best), step_limit, seed, first_try,
                        budget, fillings)) {
        return false;
    }
    // The fillings hold every unit exactly: each kind's units are handed out in turn.
    std::vector<std::size_t> next(kinds_.size(), 0);
    p.media.clear();
    for (const medium_pattern& filling : fillings) {
        p.media.emplace_back();
        for (const auto& [kind, count] : filling.takes) {
            for (std::uint64_t n = 0; n < count; ++n) {
                p.media.back().push_back(members_[kind][next[kind]++]);
            }
        }
    }
    return true;
}

// The cover may hold more units of a kind than there are: later media take fewer. The units of
// value 0 were left out of the fillings; first-fit decreasing puts them into what the media
// leave free, and onto media still empty.
bool pattern_search::place_units(const std::vector<std::uint64_t>& counts, std::uint64_t media,
                                 packing& p) const {
    std::vector<std::size_t> next(kinds_.size(), 0);
    std::vector<std::vector<std::size_t>> placed;
    std::vector<std::uint64_t> room;
    for (std::size_t j = 0; j < patterns_.size(); ++j) {
        for (std::uint64_t c = 0; c < counts[j]; ++c) {
            placed.emplace_back();
            room.push_back(capacity_);
            for (const auto& t : patterns_[j].takes) {
                for (std::uint64_t n = 0; n < t.second && next[t.first] < members_[t.first].size();
                     ++n) {
                    placed.back().push_back(members_[t.first][next[t.first]++]);
                    room.back() -= kinds_[t.first].size;
                }
            }
        }
    }
    if (placed.size() > media) return false;
    placed.resize(media);
    room.resize(media, capacity_);
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        for (; next[k] < members_[k].size(); ++next[k]) {
            std::size_t b = 0;
            while (b < media && room[b] < kinds_[k].size) ++b;
            if (b == media) return false;
            room[b] -= kinds_[k].size;
            placed[b].push_back(members_[k][next[k]]);
        }
    }
    placed.erase(std::remove_if(placed.begin(), placed.end(),
                                [](const std::vector<std::size_t>& m) { return m.empty(); }),
                 placed.end());
    p.media = std::move(placed);
    return true;
}
