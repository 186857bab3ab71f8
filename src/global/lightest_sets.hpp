// Sets of at least a given number of items, lightest first, over sizes in rising order: the
// candidates for the last medium's units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <queue>
#include <set>
#include <vector>

class lightest_sets {
  public:
    // rising: the items' sizes, smallest first; every set holds at least least_items of them.
    lightest_sets(const std::vector<std::uint64_t>& rising, std::size_t least_items);

    // The next set in order of load (ties by the positions, compared as lists), one for each list
    // of sizes: a set whose sizes equal those of one given before is passed over. False when
    // there is none left.
    bool next(std::vector<std::size_t>& positions, std::uint64_t& load);

  private:
    struct entry {
        std::uint64_t load = 0;
        std::vector<std::size_t> positions;  // rising
        bool operator>(const entry& other) const {
            return load != other.load ? load > other.load : positions > other.positions;
        }
    };
    void push(std::vector<std::size_t> positions);

    const std::vector<std::uint64_t>& rising_;
    std::priority_queue<entry, std::vector<entry>, std::greater<>> heap_;
    std::set<std::vector<std::size_t>> queued_;
    std::set<std::vector<std::uint64_t>> given_;
};
