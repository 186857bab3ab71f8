// The media of ISO images on their costs: a medium's shared folders are paid when their first unit
// comes on it, and grow with the records of the entries each later unit adds; in the fill a unit
// whose place is taken on the open medium waits for a later one.
#include "iso/disc_fill.hpp"

#include <algorithm>
#include <utility>

#include "base/saturating_sum.hpp"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

void add_bytes(iso_extent_bytes& to, const iso_extent_bytes& bytes) {
    to.iso += bytes.iso;
    to.joliet += bytes.joliet;
    to.continuation += bytes.continuation;
}

class medium_folders {
  public:
    explicit medium_folders(const iso_costs& costs)
        : costs_(costs),
          present_on_(costs.folders.size(), 0),
          bytes_(costs.folders.size()),
          cost_(costs.folders.size(), 0),
          data_on_(costs.shared_data.size(), 0) {}

    // What unit adds to medium (from 1); the changes it would make stay in touched_.
    std::uint64_t added(std::uint64_t unit, std::size_t medium) {
        touched_.clear();
        if (costs_.unit_parent[unit] != no_folder) {
            touch(costs_.unit_parent[unit], costs_.unit_record[unit].bytes());
        }
        for (const std::size_t f : costs_.unit_folders.of(unit)) {
            if (present_on_[f] != medium) {
                touch(costs_.folders[f].parent, costs_.folders[f].record);
                touch(f, iso_extent_bytes{});
            }
        }
        std::uint64_t size = costs_.own[unit];
        data_added_.clear();
        for (const std::size_t d : costs_.unit_data.of(unit)) {
            if (data_on_[d] == medium) continue;
            data_added_.push_back(d);
            size = add_saturating(size, costs_.shared_data[d]);
        }
        for (folder_change& change : touched_) {
            const std::size_t f = change.folder;
            const bool here = present_on_[f] == medium;
            if (here) add_bytes(change.bytes, bytes_[f]);
            change.cost = folder_image_cost(costs_.folders[f], change.bytes);
            size = add_saturating(size, change.cost - std::min(change.cost, here ? cost_[f] : 0));
        }
        return size;
    }

    // Makes the changes of the last added() call, on the medium it was asked for.
    void commit(std::size_t medium) {
        for (const std::size_t d : data_added_) data_on_[d] = medium;
        for (const folder_change& change : touched_) {
            present_on_[change.folder] = medium;
            bytes_[change.folder] = change.bytes;
            cost_[change.folder] = change.cost;
        }
    }

  private:
    // A folder the last added() call would change: its records there after the unit, and what
    // it then takes.
    struct folder_change {
        std::size_t folder;
        iso_extent_bytes bytes;
        std::uint64_t cost;
    };

    void touch(std::size_t folder, const iso_extent_bytes& bytes) {
        for (folder_change& change : touched_) {
            if (change.folder != folder) continue;
            add_bytes(change.bytes, bytes);
            return;
        }
        touched_.push_back({folder, bytes, 0});
    }

    const iso_costs& costs_;
    std::vector<std::size_t> present_on_;  // the medium each folder was last met on
    std::vector<iso_extent_bytes> bytes_;  // there: the records of its entries
    std::vector<std::uint64_t> cost_;      // there: what it takes
    std::vector<folder_change> touched_;
    std::vector<std::size_t> data_on_;     // the medium each shared data was last stored on
    std::vector<std::size_t> data_added_;  // the shared data the last added() call would store
};

// The fill's state: the open medium, its free space, the units laid so far.
class disc_filler {
  public:
    disc_filler(const iso_costs& costs, const media_capacity& capacity)
        : folders_(costs), capacity_(capacity) {
        fill_.sizes.assign(costs.own.size(), 0);
    }

    std::size_t medium() const { return medium_; }
    bool started() const { return medium_ > 0; }
    // What unit would add to the open medium.
    std::uint64_t added(std::uint64_t unit) { return folders_.added(unit, medium_); }
    bool fits(std::uint64_t size) const { return size <= free_; }

    void open() {
        ++medium_;
        free_ = medium_ == 1 ? capacity_.first : capacity_.others;
        fill_.medium_begin.push_back(fill_.order.size());
        fill_.media_free.push_back(free_);
    }
    // Opens the next medium with a capacity of its own, the list of the units laid so far
    // dropped (a filler reused medium after medium keeps no list of them all).
    void open_alone(std::uint64_t capacity) {
        fill_.order.clear();
        fill_.medium_begin.clear();
        fill_.media_free.clear();
        open();
        free_ = capacity;
        fill_.media_free.back() = free_;
    }
    // Lays unit on the open medium; size is what added() gave for it last.
    void put(std::uint64_t unit, std::uint64_t size) {
        folders_.commit(medium_);
        if (size > free_) fill_.fits = false;
        fill_.sizes[unit] = size;
        free_ -= std::min(size, free_);
        fill_.media_free.back() = free_;
        fill_.order.push_back(unit);
    }
    disc_fill& result() { return fill_; }

  private:
    medium_folders folders_;
    // A copy: a medium of its own is filled with a capacity made for it on the spot.
    const media_capacity capacity_;
    disc_fill fill_;
    std::size_t medium_ = 0;
    std::uint64_t free_ = 0;
};

// The sequential fill with the units whose place is taken on the open medium waiting.
class place_fill {
  public:
    place_fill(const iso_costs& costs, const unit_places& places, const media_capacity& capacity)
        : filler_(costs, capacity), taken_(places) {}

    void add(std::uint64_t unit) {
        if (!filler_.started()) filler_.open();
        if (taken_.clashes(unit, filler_.medium())) {
            waiting_.push_back(unit);
            return;
        }
        const std::uint64_t size = filler_.added(unit);
        if (filler_.fits(size)) {
            put(unit, size);
            return;
        }
        open_with(unit);
    }

    // Lays the units still waiting, on new media where none of them fits the open one.
    disc_fill finish() {
        while (!waiting_.empty()) {
            const std::uint64_t unit = waiting_.front();
            waiting_.erase(waiting_.begin());
            open_with(unit);
        }
        return std::move(filler_.result());
    }

  private:
    void put(std::uint64_t unit, std::uint64_t size) {
        filler_.put(unit, size);
        taken_.take(unit, filler_.medium());
    }

    // Opens the next medium with unit, then lays there the waiting units that fit it.
    void open_with(std::uint64_t unit) {
        filler_.open();
        const std::uint64_t size = filler_.added(unit);
        disc_fill& fill = filler_.result();
        if (!filler_.fits(size) && fill.too_big == none) fill.too_big = unit;
        put(unit, size);
        std::vector<std::uint64_t> still;
        for (const std::uint64_t waiting : waiting_) {
            if (!taken_.clashes(waiting, filler_.medium())) {
                const std::uint64_t added = filler_.added(waiting);
                if (filler_.fits(added)) {
                    put(waiting, added);
                    continue;
                }
            }
            still.push_back(waiting);
        }
        waiting_ = std::move(still);
    }

    disc_filler filler_;
    medium_places taken_;
    std::vector<std::uint64_t> waiting_;  // units whose place was taken, in order
};

}  // namespace

disc_fill fill_discs(const std::vector<std::uint64_t>& order, const iso_costs& costs,
                     const unit_places& places, const media_capacity& capacity) {
    place_fill fill(costs, places, capacity);
    for (const std::uint64_t unit : order) fill.add(unit);
    disc_fill result = fill.finish();
    result.fits = true;  // a unit too big for an empty medium is told by too_big
    return result;
}

bool keeps_places_apart(const disc_fill& fill, const unit_places& places) {
    medium_places taken(places);
    for (std::size_t m = 0; m < fill.media(); ++m) {
        const std::size_t end = m + 1 < fill.media() ? fill.medium_begin[m + 1] : fill.order.size();
        for (std::size_t k = fill.medium_begin[m]; k < end; ++k) {
            if (taken.clashes(fill.order[k], m + 1)) return false;
            taken.take(fill.order[k], m + 1);
        }
    }
    return true;
}

namespace {

std::vector<std::vector<std::uint64_t>> media_of(const disc_fill& fill) {
    std::vector<std::vector<std::uint64_t>> media(fill.media());
    for (std::size_t m = 0; m < fill.media(); ++m) {
        const std::size_t end = m + 1 < fill.media() ? fill.medium_begin[m + 1] : fill.order.size();
        media[m].assign(fill.order.begin() + static_cast<std::ptrdiff_t>(fill.medium_begin[m]),
                        fill.order.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return media;
}

// Per medium, the units of later media whose shared data it holds first: those that would store
// their data once there.
std::vector<std::vector<std::uint64_t>> units_to_gather(
    const std::vector<std::vector<std::uint64_t>>& media, const iso_costs& costs) {
    std::vector<std::size_t> first_on(costs.shared_data.size(), none);
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (const std::uint64_t u : media[m]) {
            for (const std::size_t d : costs.unit_data.of(u)) {
                if (first_on[d] == none) first_on[d] = m;
            }
        }
    }
    std::vector<std::vector<std::uint64_t>> gather(media.size());
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (const std::uint64_t u : media[m]) {
            std::size_t target = m;
            for (const std::size_t d : costs.unit_data.of(u))
                target = std::min<std::size_t>(target, first_on[d]);
            if (target < m) gather[target].push_back(u);
        }
    }
    return gather;
}

}  // namespace

disc_fill gather_shared_data(const disc_fill& fill, const iso_costs& costs,
                             const unit_places& places, const media_capacity& capacity) {
    if (costs.shared_data.empty()) return fill;
    std::vector<std::vector<std::uint64_t>> media = media_of(fill);
    std::vector<std::size_t> had(media.size());  // per medium, the units the fill gave it
    for (std::size_t m = 0; m < media.size(); ++m) had[m] = media[m].size();
    const std::vector<std::vector<std::uint64_t>> gather = units_to_gather(media, costs);
    std::vector<bool> moved(costs.own.size(), false);
    bool any = false;
    // One filler and one record of places for every medium, each medium under a number of its
    // own: what they hold per unit, folder and place is made once, not once per medium.
    disc_filler medium(costs, capacity);
    medium_places taken(places);
    for (std::size_t k = 0; k < media.size(); ++k) {
        if (gather[k].empty()) continue;
        // Medium k as the fill left it, then each unit that would join it, where it fits.
        medium.open_alone(capacity.of(k));
        const std::size_t number = medium.medium();
        for (const std::uint64_t u : media[k]) {
            medium.put(u, medium.added(u));
            taken.take(u, number);
        }
        for (const std::uint64_t u : gather[k]) {
            if (moved[u] || taken.clashes(u, number)) continue;
            const std::uint64_t size = medium.added(u);
            if (!medium.fits(size)) continue;
            medium.put(u, size);
            taken.take(u, number);
            moved[u] = true;
            media[k].push_back(u);
            any = true;
        }
    }
    if (!any) return fill;
    std::vector<std::vector<std::uint64_t>> kept;
    for (std::size_t m = 0; m < media.size(); ++m) {
        std::vector<std::uint64_t> units;
        for (std::size_t k = 0; k < media[m].size(); ++k) {
            // A moved unit goes where it was added, after the units its new medium had.
            const std::uint64_t u = media[m][k];
            if (!moved[u] || k >= had[m]) units.push_back(u);
        }
        if (!units.empty() || m == 0) kept.push_back(std::move(units));
    }
    disc_fill gathered = measure_media(kept, costs, capacity);
    if (!gathered.fits || gathered.media() > fill.media() ||
        !keeps_places_apart(gathered, places)) {
        return fill;
    }
    return gathered;
}

disc_fill measure_media(const std::vector<std::vector<std::uint64_t>>& media,
                        const iso_costs& costs, const media_capacity& capacity) {
    disc_filler filler(costs, capacity);
    for (const std::vector<std::uint64_t>& units : media) {
        filler.open();
        for (const std::uint64_t unit : units) filler.put(unit, filler.added(unit));
    }
    return std::move(filler.result());
}
