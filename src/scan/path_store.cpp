// Path bytes copied into blocks of a megabyte, one after the other.
#include "scan/path_store.hpp"

#include <cstring>

#include "scan/memory_ahead.hpp"

namespace {

// A block holds about 20,000 paths: few allocations, and at most one block part used.
constexpr std::size_t block_bytes = std::size_t{1} << 20;

}  // namespace

stored_path path_store::keep(std::string_view bytes, std::size_t relative_start) {
    if (bytes.empty()) return stored_path(std::string_view(""), relative_start);  // never null
    if (bytes.size() > left_) start_block(bytes.size());
    std::memcpy(free_, bytes.data(), bytes.size());
    const stored_path kept(std::string_view(free_, bytes.size()), relative_start);
    free_ += bytes.size();
    left_ -= bytes.size();
    return kept;
}

// From the second block on (some 20,000 paths), the block after it is made too and a helper
// faults its pages in while this thread fills the one before: faulted in as the block is begun,
// the helper (on a loaded machine woken milliseconds late) fell behind this thread's copies.
void path_store::start_block(std::size_t bytes) {
    if (bytes > block_bytes) {
        // A path longer than a block gets a block of its own size.
        blocks_.emplace_back(new char[bytes]);
        left_ = bytes;
    } else if (next_ != nullptr) {
        blocks_.push_back(std::move(next_));
        left_ = block_bytes;
    } else {
        blocks_.emplace_back(new char[block_bytes]);
        left_ = block_bytes;
        // The second block: faulted in from its start, beside this thread's copies.
        if (blocks_.size() > 1) populate_ahead(blocks_.back().get(), block_bytes);
    }
    free_ = blocks_.back().get();
    if (blocks_.size() > 1 && next_ == nullptr) {
        next_.reset(new char[block_bytes]);
        populate_ahead(next_.get(), block_bytes);
    }
}

void path_store::walk_done() {
    if (next_ != nullptr) give_back(next_.get(), block_bytes);
}

path_store& process_paths() {
    static path_store* const store = new path_store;
    return *store;
}
