// Fuzz target: the packing entry points. The global search (with a tiny time limit) gives an
// order that places every unit once; replayed, every medium stays within its capacity and the
// media count and last free space are the ones the search reported and the sequential fill gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cli/media_size.hpp"
#include "fit/fit_arithmetic.hpp"
#include "global/global_pack.hpp"
#include "report/media_layout.hpp"
#include "scan/source_item.hpp"

namespace {

constexpr std::size_t max_units = 40;
constexpr double search_seconds = 0.005;
// Sizes are read as 16-bit numbers; the scale, when asked for, takes them near the size limit.
constexpr std::uint64_t large_scale = std::uint64_t{1} << 39;

class byte_reader {
  public:
    byte_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t next16() {
        std::uint64_t value = 0;
        for (int k = 0; k < 2; ++k) value = value << 8 | (at_ < size_ ? data_[at_++] : 0);
        return value;
    }
    bool empty() const { return at_ >= size_; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct packing_case {
    std::vector<std::uint64_t> sizes;
    media_capacity capacity;
};

packing_case read_case(const std::uint8_t* data, std::size_t size) {
    byte_reader reader(data, size);
    const std::uint64_t head = reader.next16();
    const std::uint64_t scale = (head & 1) != 0 ? large_scale : 1;
    packing_case c;
    c.capacity.others = (1 + reader.next16()) * scale;
    c.capacity.first = (1 + reader.next16()) * scale;
    while (!reader.empty() && c.sizes.size() < max_units) {
        c.sizes.push_back(reader.next16() * scale % (c.capacity.others + 1));
    }
    return c;
}

// Replays order and checks the layout: each unit once, each medium within its capacity.
// Returns the fill's score.
FitScore checked_replay(const std::vector<std::uint64_t>& order, const packing_case& c) {
    std::vector<SourceItem> units;
    for (const std::uint64_t size : c.sizes) units.push_back(SourceItem{"u", size});
    const std::vector<medium_layout> media = replay_layout(order, units, c.capacity);
    std::vector<int> placed(c.sizes.size(), 0);
    for (std::size_t m = 0; m < media.size(); ++m) {
        std::uint64_t used = 0;
        for (const std::uint64_t unit : media[m].units) {
            ++placed.at(unit);
            used += c.sizes[unit];
        }
        const std::uint64_t capacity = c.capacity.of(m);
        if (used > capacity || media[m].free != capacity - used) std::abort();
    }
    for (const int count : placed) {
        if (count != 1) std::abort();
    }
    if (media.empty()) return make_fit_score(1, c.capacity.first);  // no units: medium 1 counts
    return make_fit_score(media.size(), media.back().free);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const packing_case c = read_case(data, size);
    if (c.capacity.others >= MEDIA_SIZE_LIMIT || c.capacity.first >= MEDIA_SIZE_LIMIT) std::abort();

    // The sequential fill in collection order, as the words and as the replay see it.
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> identity;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        words.push_back(make_packed_file(i, c.sizes[i]));
        identity.push_back(i);
    }
    const FitScore fill =
        evaluate_fill(words.data(), static_cast<unsigned>(words.size()), c.capacity);
    if (checked_replay(identity, c) != fill) std::abort();

    const global_pack_result result = global_pack(c.sizes, c.capacity, search_seconds,
                                                  std::function<void(const std::wstring&)>());
    if (result.order.size() != c.sizes.size()) std::abort();
    const std::vector<std::uint64_t> order(result.order.begin(), result.order.end());
    const FitScore packed = checked_replay(order, c);
    if (score_media(packed) != result.media || score_free(packed) != result.last_free) std::abort();
    if (result.lower_bound > result.media) std::abort();
    return 0;
}
