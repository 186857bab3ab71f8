// The one subset-sum routine of the global search: the fullest choice of units within a capacity,
// over units grouped by size, with groups that can be used up cheaply as units are placed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/wide_sum.hpp"

// Unit sizes by group, largest first, each with the count still held. Used-up groups are
// skipped and the volume from a group on is summed in logarithmic time, so a caller that
// places units medium by medium never rebuilds the list.
class size_groups {
  public:
    // sizes: distinct, largest first; counts: how many units of each.
    size_groups(std::vector<std::uint64_t> sizes, std::vector<std::uint64_t> counts);

    std::size_t size() const { return size_.size(); }
    std::uint64_t value(std::size_t g) const { return size_[g]; }
    std::uint64_t count(std::size_t g) const { return count_[g]; }
    // Takes n (<= count) units of group g away.
    void remove(std::size_t g, std::uint64_t n);
    // The first group from g on that still holds a unit, or size().
    std::size_t next_held(std::size_t g);
    // The first group from g on that still holds a unit no larger than room, or size().
    std::size_t first_fitting(std::size_t g, std::uint64_t room);
    // The bytes held from group g on.
    wide_sum volume_from(std::size_t g) const;

  private:
    std::vector<std::uint64_t> size_, count_;
    std::vector<std::size_t> skip_;  // a group at or before the next held one
    std::vector<wide_sum> volume_;   // a Fenwick tree of the bytes held, by group
};

// (group, count) pairs of a choice.
using group_takes = std::vector<std::pair<std::size_t, std::uint64_t>>;

// The fullest choice from groups within capacity, by a depth-first search that tries the most
// units of each group first and cuts a branch when what is held from there on cannot beat the
// best; at most node_limit nodes. Returns its sum; take lists the choice and nodes the work.
// groups is left as it was.
std::uint64_t fullest_subset(size_groups& groups, std::uint64_t capacity, std::uint64_t node_limit,
                             group_takes& take, std::uint64_t& nodes);

// The same over a list of item sizes, largest first: keep flags the chosen items (of equal
// sizes, the first ones).
std::uint64_t fullest_subset(const std::vector<std::uint64_t>& item, std::uint64_t capacity,
                             std::uint64_t node_limit, std::vector<char>& keep,
                             std::uint64_t& nodes);
