// First-fit over falling sizes. A medium that holds the size now being placed holds every later
// one until it takes a unit, so the media fall into two sets that change only when a medium takes
// a unit or the sizes fall below a medium's leftover: those that fit (the lowest of them takes
// the unit) and those waiting for the sizes to fall to their leftover.
#include "global/first_fit_media.hpp"

#include <algorithm>
#include <utility>

namespace {

constexpr std::size_t word_bits = 64;

// The media that fit the size now being placed, as bits in levels of words, each level a bit for
// each word below it that holds any: the lowest is found with one word a level.
class medium_set {
  public:
    explicit medium_set(std::size_t media) {
        std::size_t words = (media + word_bits - 1) / word_bits;
        offset_.push_back(0);
        for (;;) {
            offset_.push_back(offset_.back() + words);
            if (words <= 1) break;
            words = (words + word_bits - 1) / word_bits;
        }
        bits_.assign(offset_.back(), 0);
    }
    void insert(std::size_t medium) {
        for (std::size_t level = 0; level + 1 < offset_.size(); ++level, medium /= word_bits) {
            std::uint64_t& word = bits_[offset_[level] + medium / word_bits];
            const bool held = word != 0;
            word |= bit(medium);
            if (held) break;  // the levels above have it already
        }
    }
    void erase(std::size_t medium) {
        for (std::size_t level = 0; level + 1 < offset_.size(); ++level, medium /= word_bits) {
            std::uint64_t& word = bits_[offset_[level] + medium / word_bits];
            word &= ~bit(medium);
            if (word != 0) break;
        }
    }
    // The lowest medium of the set, or npos.
    std::size_t lowest() const {
        const std::size_t top = offset_.size() - 2;
        if (bits_[offset_[top]] == 0) return npos;
        std::size_t medium = 0;
        for (std::size_t level = top + 1; level-- > 0;) {
            const std::uint64_t word = bits_[offset_[level] + medium];
            medium = medium * word_bits + static_cast<std::size_t>(__builtin_ctzll(word));
        }
        return medium;
    }
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    static std::uint64_t bit(std::size_t medium) {
        return std::uint64_t(1) << (medium % word_bits);
    }
    std::vector<std::size_t> offset_;  // where each level starts, the media's own first
    std::vector<std::uint64_t> bits_;
};

// The media waiting for the sizes to fall to their leftover, in buckets of leftovers of one width
// (leftover / width). Every leftover put in lies below the size now placed, so the sizes fall
// through the buckets from above: the media of a bucket above the size's are all taken out at
// once, and only the size's own bucket is kept as a heap, largest leftover first.
class waiting_media {
  public:
    // largest: the most a medium can have left; units: how many units the media take.
    waiting_media(std::uint64_t largest, std::size_t units)
        : width_(largest / buckets_for(units) + 1), bucket_(buckets_for(units)) {}
    void push(std::uint64_t left, std::size_t medium) {
        const std::size_t b = static_cast<std::size_t>(left / width_);
        std::vector<entry>& bucket = bucket_[b];
        bucket.push_back({left, medium});
        if (b == current_) std::push_heap(bucket.begin(), bucket.end());
        highest_ = std::max(highest_, b);
    }
    // Takes out every medium with leftover >= size, handing each to take.
    template <typename take_type>
    void release(std::uint64_t size, const take_type& take) {
        const std::size_t b = static_cast<std::size_t>(size / width_);
        if (b != current_) {
            // Every leftover of the buckets above b is above size.
            for (; highest_ > b; --highest_) {
                for (const entry& e : bucket_[highest_]) take(e.second);
                std::vector<entry>().swap(bucket_[highest_]);
            }
            std::make_heap(bucket_[b].begin(), bucket_[b].end());
            current_ = b;
        }
        std::vector<entry>& heap = bucket_[b];
        while (!heap.empty() && heap.front().first >= size) {
            take(heap.front().second);
            std::pop_heap(heap.begin(), heap.end());
            heap.pop_back();
        }
    }

  private:
    using entry = std::pair<std::uint64_t, std::size_t>;
    // Buckets for every leftover up to the largest: few enough to be passed through quickly, many
    // enough that a bucket holds few media; no more than the units, which open at most as many
    // media.
    static constexpr std::size_t most_buckets = 65536;
    static std::size_t buckets_for(std::size_t units) {
        return std::clamp<std::size_t>(units, 1, most_buckets);
    }
    std::uint64_t width_;
    std::vector<std::vector<entry>> bucket_;
    std::size_t current_ = SIZE_MAX;  // the bucket kept as a heap: that of the last size
    std::size_t highest_ = 0;         // no bucket above it holds media
};

}  // namespace

first_fit_media first_fit_media_of(const std::vector<std::uint64_t>& unit_sizes,
                                   const media_capacity& capacity) {
    first_fit_media f{std::vector<std::size_t>(unit_sizes.size()), {capacity.first}};
    if (unit_sizes.empty()) return f;
    medium_set fitting(unit_sizes.size() + 1);  // each unit opens at most one medium
    waiting_media waiting(std::max(capacity.first, capacity.others), unit_sizes.size());
    constexpr std::size_t none = medium_set::npos;
    std::size_t lowest = none;  // the lowest medium that fits, kept beside the set
    if (capacity.first >= unit_sizes[0]) {
        fitting.insert(0);
        lowest = 0;
    } else {
        waiting.push(capacity.first, 0);
    }
    for (std::size_t k = 0; k < unit_sizes.size(); ++k) {
        const std::uint64_t size = unit_sizes[k];
        waiting.release(size, [&](std::size_t medium) {
            fitting.insert(medium);
            lowest = std::min(lowest, medium);
        });
        const bool opened = lowest == none;
        const std::size_t m = opened ? f.left.size() : lowest;
        if (opened) f.left.push_back(capacity.others);
        f.medium_of[k] = m;
        f.left[m] -= size;
        // Whether the medium still fits the next size decides its set; the others' stay.
        const std::uint64_t next = k + 1 < unit_sizes.size() ? unit_sizes[k + 1] : 1;
        if (f.left[m] >= next) {
            if (opened) {
                fitting.insert(m);
                lowest = m;
            }
        } else {
            if (!opened) {
                fitting.erase(m);
                lowest = fitting.lowest();
            }
            waiting.push(f.left[m], m);
        }
    }
    return f;
}
