// An open-addressed set of folder identities: linear probing in a power-of-two table kept at
// most half full, so a lookup is a multiply and a probe or two instead of a division and a
// chain of nodes.
#include "walk/folder_set.hpp"

#include <cstdint>

namespace {

constexpr std::size_t smallest_table = 16;
// 2^64 divided by the golden ratio: multiplying by it spreads neighbouring inodes over the table.
constexpr std::uint64_t spread_factor = 0x9e3779b97f4a7c15u;

std::size_t table_size(std::size_t expected) {
    std::size_t size = smallest_table;
    while (size < 2 * expected) size *= 2;
    return size;
}

std::size_t spread(const folder_id& id) {
    const std::uint64_t key = (static_cast<std::uint64_t>(id.inode) * spread_factor) ^
                              static_cast<std::uint64_t>(id.device);
    return static_cast<std::size_t>((key * spread_factor) >> 32);
}

}  // namespace

folder_set::folder_set(std::size_t expected) : slots_(table_size(expected)) {}

std::size_t folder_set::find(const folder_id& id) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t k = spread(id) & mask;
    while (slots_[k].used && !(slots_[k].id == id)) k = (k + 1) & mask;
    return k;
}

bool folder_set::contains(const folder_id& id) const {
    return slots_[find(id)].used;
}

bool folder_set::insert(const folder_id& id) {
    std::size_t k = find(id);
    if (slots_[k].used) return false;
    if (2 * (count_ + 1) > slots_.size()) {
        grow();
        k = find(id);
    }
    slots_[k] = slot{id, true};
    ++count_;
    return true;
}

void folder_set::grow() {
    std::vector<slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const slot& s : old) {
        if (s.used) slots_[find(s.id)] = s;
    }
}
