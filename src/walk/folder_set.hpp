// The set of folders a walk has met, by device and inode: one open-addressed table, no node per
// folder.
#pragma once

#include <cstddef>
#include <vector>

#include "walk/folder_listing.hpp"

class folder_set {
  public:
    // Room for about this many folders before the table first grows.
    explicit folder_set(std::size_t expected = 0);
    bool contains(const folder_id& id) const;
    // False when id was in the set already.
    bool insert(const folder_id& id);
    std::size_t size() const { return count_; }

  private:
    struct slot {
        folder_id id;
        bool used = false;
    };
    std::size_t find(const folder_id& id) const;  // id's slot, or the free slot it would take
    void grow();
    std::vector<slot> slots_;  // a power of two of them, at most half used
    std::size_t count_ = 0;
};
