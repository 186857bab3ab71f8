// The batch search fed as the scan completes units, on a thread of its own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/media_capacity.hpp"
#include "fit/exact_search.hpp"
#include "fit/fit_arithmetic.hpp"
#include "scan/unit_sink.hpp"

// What the streamed search made of the units it was given: their words and unit numbers in the
// order fit_files gives them on the CPU device (or in collection order, when it packs only), and
// the largest size. usable is false when a unit was larger than a medium (the search of such
// units is not defined) or than a word holds, or the thread could not start: the caller then packs
// and searches itself.
struct streamed_units {
    bool usable = false;
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
    std::uint64_t largest = 0;
    // When asked to record: every batch's improvements in batch order, and how many each batch
    // has, for its verbose lines.
    std::vector<batch_improvement> improvements;
    std::vector<std::uint32_t> improvement_counts;
};

// The units come in their final order and a batch of ten needs only the units before it, so each
// batch is decided as soon as its units are in, while the walk goes on: when the walk ends only
// the last units are left. The scan's thread only copies each size into a block and hands full
// blocks on; it never waits for the search.
class streamed_fit final : public unit_sink {
  public:
    // search false: the units are packed in collection order and not reordered. record: the
    // improvements of every batch are kept for the verbose lines.
    streamed_fit(const media_capacity& capacity, bool search, bool record = false);
    ~streamed_fit() override;
    streamed_fit(const streamed_fit&) = delete;
    streamed_fit& operator=(const streamed_fit&) = delete;

    void unit_ready(std::uint64_t size) override;
    const media_capacity& capacity() const { return capacity_; }
    bool searches() const { return search_; }
    // The units given are all there are: waits for the last batches and hands the outcome over.
    // Called once, on the thread that gave the units.
    streamed_units finish();

  private:
    struct size_block {
        std::unique_ptr<std::uint64_t[]> sizes;
        std::size_t count = 0;
    };
    void hand_on(bool last);
    void work();
    void take(const size_block& block);
    void decide_batches(bool last);
    void number_units(std::size_t end);

    media_capacity capacity_;
    bool search_;
    bool record_;
    // The scan's side: the block being filled.
    size_block filling_;
    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable handed_;
    std::vector<size_block> full_;
    std::vector<size_block> spare_;
    bool ended_ = false;
    bool stopped_ = false;
    // The search's side.
    streamed_units out_;
    std::size_t decided_ = 0;  // units whose batches are decided
    std::uint64_t free_ = 0;   // what the last decided batch left on the open medium
    std::thread thread_;
};
