// Path bytes copied into blocks of a megabyte, one after the other.
#include "scan/path_store.hpp"

#include <algorithm>
#include <cstring>

#include "scan/memory_ahead.hpp"

namespace {

// A block holds about 20,000 paths: few allocations, and at most one block part used.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

}  // namespace

stored_path path_store::keep(std::string_view bytes, std::size_t relative_start) {
    if (bytes.empty()) return stored_path(std::string_view(""), relative_start);  // never null
    if (bytes.size() > left_) {
        // A path longer than a block gets a block of its own size.
        const std::size_t size = std::max(block_bytes, bytes.size());
        blocks_.emplace_back(new char[size]);
        free_ = blocks_.back().get();
        left_ = size;
        // From the second block on (some 20,000 paths) a helper faults the block's pages in,
        // well ahead of the paths this thread copies into it.
        if (blocks_.size() > 1) populate_ahead(free_, size);
    }
    std::memcpy(free_, bytes.data(), bytes.size());
    const stored_path kept(std::string_view(free_, bytes.size()), relative_start);
    free_ += bytes.size();
    left_ -= bytes.size();
    return kept;
}

path_store& process_paths() {
    static path_store* const store = new path_store;
    return *store;
}
