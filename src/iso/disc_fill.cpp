// Sequential fill over ISO costs: a medium's shared folders are paid when their first unit comes
// on it, and grow with the records of the entries each later unit adds.
#include "iso/disc_fill.hpp"

#include <utility>

#include "base/saturating_sum.hpp"

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

class medium_folders {
  public:
    explicit medium_folders(const iso_costs& costs)
        : costs_(costs),
          present_on_(costs.folders.size(), 0),
          bytes_(costs.folders.size()),
          cost_(costs.folders.size(), 0) {}

    // What unit adds to medium (from 1); the changes it would make stay in touched_.
    std::uint64_t added(std::uint64_t unit, std::size_t medium) {
        touched_.clear();
        if (costs_.unit_parent[unit] != none) {
            touch(costs_.unit_parent[unit], costs_.unit_record[unit], medium);
        }
        for (const std::size_t f : costs_.unit_folders[unit]) {
            if (present_on_[f] != medium) {
                touch(costs_.folders[f].parent, costs_.folders[f].record, medium);
                touch(f, iso_extent_bytes{}, medium);
            }
        }
        std::uint64_t size = costs_.own[unit];
        for (const auto& change : touched_) {
            const std::size_t f = change.first;
            const bool here = present_on_[f] == medium;
            iso_extent_bytes bytes = here ? bytes_[f] : iso_extent_bytes{};
            bytes.iso += change.second.iso;
            bytes.joliet += change.second.joliet;
            bytes.continuation += change.second.continuation;
            const std::uint64_t after = folder_image_cost(costs_.folders[f], bytes);
            size = add_saturating(size, after - std::min(after, here ? cost_[f] : 0));
        }
        return size;
    }

    // Makes the changes of the last added() call.
    void commit(std::size_t medium) {
        for (const auto& change : touched_) {
            const std::size_t f = change.first;
            if (present_on_[f] != medium) {
                present_on_[f] = medium;
                bytes_[f] = iso_extent_bytes{};
            }
            bytes_[f].iso += change.second.iso;
            bytes_[f].joliet += change.second.joliet;
            bytes_[f].continuation += change.second.continuation;
            cost_[f] = folder_image_cost(costs_.folders[f], bytes_[f]);
        }
    }

  private:
    void touch(std::size_t folder, const iso_extent_bytes& bytes, std::size_t) {
        for (auto& change : touched_) {
            if (change.first != folder) continue;
            change.second.iso += bytes.iso;
            change.second.joliet += bytes.joliet;
            change.second.continuation += bytes.continuation;
            return;
        }
        touched_.emplace_back(folder, bytes);
    }

    const iso_costs& costs_;
    std::vector<std::size_t> present_on_;  // the medium each folder was last met on
    std::vector<iso_extent_bytes> bytes_;  // there: the records of its entries
    std::vector<std::uint64_t> cost_;      // there: what it takes
    std::vector<std::pair<std::size_t, iso_extent_bytes>> touched_;
};

}  // namespace

disc_fill fill_discs(const std::vector<std::uint64_t>& order, const iso_costs& costs,
                     const media_capacity& capacity) {
    disc_fill fill;
    fill.sizes.assign(costs.own.size(), 0);
    medium_folders folders(costs);
    std::size_t medium = 1;
    std::uint64_t free = capacity.first;
    for (const std::uint64_t unit : order) {
        std::uint64_t size = folders.added(unit, medium);
        if (size > free) {
            ++medium;
            free = capacity.others;
            size = folders.added(unit, medium);
            if (size > free && fill.too_big == none) fill.too_big = unit;
        }
        folders.commit(medium);
        fill.sizes[unit] = size;
        free -= std::min(size, free);
    }
    fill.media = order.empty() ? 0 : medium;
    return fill;
}
