// The streamed batch search: blocks of sizes handed from the scan's thread to the search's.
#include "fit/streamed_fit.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "fit/exact_search.hpp"
#include "scan/memory_ahead.hpp"

namespace {

// Sizes a block holds: the scan's thread takes the lock once a block (some 60 times on a million
// units), and the search is never more than a block behind when the walk ends.
constexpr std::size_t block_units = std::size_t{1} << 14;
// The words' vector starts with room for a million units and grows by four times, as the units'
// does (scan/source_scan.cpp): a move while the walk runs would hold both blocks at once beside
// the walk's own memory. The numbers take the words' room when they are begun.
constexpr std::size_t first_reserved = std::size_t{1} << 20;
constexpr std::size_t growth = 4;
// From this many units on, the numbers' pages are faulted in ahead of their writing, as
// pack_units does.
constexpr std::size_t populated_units = std::size_t{1} << 16;
// The units' numbers are made as their batches are decided from this many units on, and for
// fewer once the walk has ended: while it runs the walk's own memory is held too, and a run's
// peak memory a unit is highest on a few hundred thousand units (on a million, making them at the
// end took 3 ms on the run's thread).
constexpr std::size_t numbered_while_walking = std::size_t{1} << 19;
constexpr std::uint64_t word_index_mask = 0xFF;

}  // namespace

streamed_fit::streamed_fit(const media_capacity& capacity, bool search, bool record)
    : capacity_(capacity), search_(search), record_(record), free_(capacity.first) {
    filling_.sizes.reset(new std::uint64_t[block_units]);
    out_.usable = true;
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        out_.usable = false;  // no thread: the caller searches as without a stream
    }
}

streamed_fit::~streamed_fit() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        ended_ = true;
    }
    handed_.notify_one();
    thread_.join();
}

void streamed_fit::unit_ready(std::uint64_t size) {
    if (!filling_.sizes) return;  // finished
    filling_.sizes[filling_.count++] = size;
    if (filling_.count == block_units) hand_on(false);
}

void streamed_fit::hand_on(bool last) {
    size_block next;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        full_.push_back(std::move(filling_));
        ended_ = last;
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    handed_.notify_one();
    filling_ = std::move(next);
    if (!last && !filling_.sizes) filling_.sizes.reset(new std::uint64_t[block_units]);
    filling_.count = 0;
}

streamed_units streamed_fit::finish() {
    if (!thread_.joinable()) return streamed_units{};
    hand_on(true);
    thread_.join();
    if (out_.usable) number_units(out_.words.size());
    return std::move(out_);
}

// A word's unit is the one of its batch whose number has the word's index field (the number's
// lowest eight bits): a batch holds consecutive units, fewer than 256. Numbers up to end.
void streamed_fit::number_units(std::size_t end) {
    const std::vector<PackedFile>& words = out_.words;
    std::vector<std::uint64_t>& numbers = out_.unit_numbers;
    if (numbers.capacity() < end) {
        numbers.reserve(std::max(end, words.capacity()));
        if (end - numbers.size() >= populated_units) {
            populate_ahead(numbers.data() + numbers.size(),
                           (end - numbers.size()) * sizeof(std::uint64_t));
        }
    }
    for (std::size_t k = numbers.size(); k < end; ++k) {
        const std::uint64_t first = k - k % MAX_BATCH_FILES;
        numbers.push_back(first + ((packed_index(words[k]) - first) & word_index_mask));
    }
}

void streamed_fit::work() {
    std::vector<size_block> taken;
    for (;;) {
        bool last = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (size_block& block : taken) spare_.push_back(std::move(block));
            taken.clear();
            handed_.wait(lock, [this] { return ended_ || !full_.empty(); });
            if (stopped_) return;
            taken.swap(full_);
            last = ended_;
        }
        try {
            for (const size_block& block : taken) take(block);
            decide_batches(last);
        } catch (const std::exception&) {
            // Out of memory here ends no run: the stream's outcome is dropped, and the run packs
            // and searches after the walk (where a failure ends it with its line).
            out_ = streamed_units{};
        }
        if (last) return;
    }
}

void streamed_fit::take(const size_block& block) {
    if (!out_.usable) return;
    if (out_.words.capacity() - out_.words.size() < block.count) {
        out_.words.reserve(std::max(first_reserved, out_.words.capacity() * growth));
    }
    for (std::size_t k = 0; k < block.count; ++k) {
        const std::uint64_t size = block.sizes[k];
        // The search's fill is defined for sizes up to a medium's: beyond that the run ends or
        // leaves the unit out, and searches what is left itself. A size beyond a word's 56 bits
        // would change the word's index field, which the unit numbers are read from.
        if ((search_ && size > capacity_.others) || size > SIZE_MASK) {
            out_ = streamed_units{};
            return;
        }
        out_.words.push_back(make_packed_file(out_.words.size(), size));
        out_.largest = std::max(out_.largest, size);
    }
}

// Each batch of MAX_BATCH_FILES whose units are in, as fit_files decides it on the CPU device;
// the last batch, with the rest, once no unit follows.
void streamed_fit::decide_batches(bool last) {
    if (!search_ || !out_.usable) return;
    const std::size_t count = out_.words.size();
    while (decided_ < count && (last || count - decided_ >= MAX_BATCH_FILES)) {
        const auto files =
            static_cast<unsigned>(std::min<std::size_t>(MAX_BATCH_FILES, count - decided_));
        PackedFile* const batch = out_.words.data() + decided_;
        const std::vector<batch_improvement> improvements =
            exact_batch_search(batch, files, {free_, capacity_.others});
        if (record_) {
            out_.improvements.insert(out_.improvements.end(), improvements.begin(),
                                     improvements.end());
            out_.improvement_counts.push_back(static_cast<std::uint32_t>(improvements.size()));
        }
        const batch_improvement& winner = improvements.back();
        apply_permutation(batch, files, winner.permutation);
        free_ = winner.free;
        decided_ += files;
    }
    if (decided_ >= numbered_while_walking) number_units(decided_);
}
