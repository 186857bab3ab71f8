// Volume, Martello-Toth L2 and cardinality bounds on the media count, adapted to a first medium of
// another size, and the least load of the last medium.
#include "global/lower_bounds.hpp"

#include <algorithm>

#include "base/wide_sum.hpp"

namespace {

std::uint64_t ceil_div(wide_sum a, std::uint64_t b) {
    return static_cast<std::uint64_t>((a + b - 1) / b);
}

// The sizes largest first: the list itself when it is so already (the global search passes them
// sorted), else a sorted copy kept in copy.
const std::vector<std::uint64_t>& decreasing(const std::vector<std::uint64_t>& sizes,
                                             std::vector<std::uint64_t>& copy) {
    if (std::is_sorted(sizes.begin(), sizes.end(), std::greater<>())) return sizes;
    copy = sizes;
    std::sort(copy.begin(), copy.end(), std::greater<>());
    return copy;
}

// A non-increasing size list with `extra` more units of extra_size in their place, read as
// elements of a size and a count: the extra units one element, every listed unit one.
class sizes_with_extra {
  public:
    sizes_with_extra(const std::vector<std::uint64_t>& sizes, std::uint64_t extra_size,
                     std::uint64_t extra)
        : sizes_(sizes), extra_size_(extra_size), extra_(extra) {
        if (extra == 0 || extra_size == 0) return;
        at_ = static_cast<std::size_t>(
            std::partition_point(sizes.begin(), sizes.end(),
                                 [extra_size](std::uint64_t s) { return s > extra_size; }) -
            sizes.begin());
    }
    std::size_t length() const { return sizes_.size() + (at_ == none ? 0 : 1); }
    std::uint64_t size(std::size_t i) const {
        if (i == at_) return extra_size_;
        return sizes_[at_ != none && i > at_ ? i - 1 : i];
    }
    std::uint64_t count(std::size_t i) const { return i == at_ ? extra_ : 1; }
    wide_sum bytes(std::size_t i) const { return wide_sum(size(i)) * count(i); }

  private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);
    const std::vector<std::uint64_t>& sizes_;
    std::uint64_t extra_size_, extra_;
    std::size_t at_ = none;
};

// L2 over a size list plus `extra` units of size extra_size: for every threshold k (0 and each
// distinct size up to C/2), the units above C - k each need a medium, those in (C/2, C - k] too,
// and those in [k, C/2] fill what the latter leave.
std::uint64_t l2_with_extra(const std::vector<std::uint64_t>& sizes, std::uint64_t capacity,
                            std::uint64_t extra_size, std::uint64_t extra) {
    std::vector<std::uint64_t> copy;
    const sizes_with_extra all(decreasing(sizes, copy), extra_size, extra);
    const std::size_t d = all.length();
    std::size_t half_start = 0;  // sizes <= C/2 from here
    std::uint64_t count_to_half = 0;
    wide_sum sum_to_half = 0;
    for (; half_start < d && all.size(half_start) > capacity / 2; ++half_start) {
        count_to_half += all.count(half_start);
        sum_to_half += all.bytes(half_start);
    }
    wide_sum sum_to_end = sum_to_half;  // J3 is half_start .. j3_end
    for (std::size_t i = half_start; i < d; ++i) sum_to_end += all.bytes(i);
    // k = 0, then every distinct size up to C/2, rising: J1's end moves right as C - k falls, and
    // J3's end moves left as k rises; the sums before each end move with it.
    std::uint64_t best = 0;
    std::size_t j2_start = 0, j3_end = d;
    std::uint64_t j1 = 0;
    wide_sum j1_sum = 0;
    for (std::size_t t = d + 1; t-- > half_start;) {
        if (t + 1 < d && all.size(t) == all.size(t + 1)) continue;  // the same threshold
        const std::uint64_t k = t == d ? 0 : all.size(t);
        for (; j2_start < half_start && all.size(j2_start) > capacity - k; ++j2_start) {
            j1 += all.count(j2_start);
            j1_sum += all.bytes(j2_start);
        }
        for (; j3_end > half_start && all.size(j3_end - 1) < k; --j3_end) {
            sum_to_end -= all.bytes(j3_end - 1);
        }
        const std::uint64_t j2 = count_to_half - j1;
        const wide_sum j2_sum = sum_to_half - j1_sum;
        const wide_sum j3_sum = sum_to_end - sum_to_half;
        const wide_sum j2_room = wide_sum(j2) * capacity - j2_sum;
        std::uint64_t bound = j1 + j2;
        // The wide division only where the bound may beat the best so far.
        if (j3_sum > j2_room &&
            (bound >= best || j3_sum - j2_room > wide_sum(best - bound) * capacity)) {
            bound += ceil_div(j3_sum - j2_room, capacity);
        }
        best = std::max(best, bound);
    }
    return best;
}

}  // namespace

std::uint64_t volume_bound(const std::vector<std::uint64_t>& sizes,
                           const media_capacity& capacity) {
    if (sizes.empty()) return 0;
    wide_sum total = 0;
    for (const std::uint64_t s : sizes) total += s;
    if (total <= capacity.first) return 1;
    return 1 + ceil_div(total - capacity.first, capacity.others);
}

std::uint64_t martello_toth_l2(const std::vector<std::uint64_t>& sizes, std::uint64_t capacity) {
    if (sizes.empty()) return 0;
    return l2_with_extra(sizes, capacity, 0, 0);
}

std::uint64_t first_medium_l2(const std::vector<std::uint64_t>& sizes,
                              const media_capacity& capacity, std::uint64_t upper) {
    if (sizes.empty()) return 0;
    if (capacity.first <= capacity.others) {
        return l2_with_extra(sizes, capacity.others, capacity.others - capacity.first, 1);
    }
    const std::uint64_t gap = capacity.first - capacity.others;
    std::uint64_t m = volume_bound(sizes, capacity);
    while (m < upper && l2_with_extra(sizes, capacity.first, gap, m - 1) > m) ++m;
    return m;
}

std::uint64_t media_lower_bound(const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity, std::uint64_t upper) {
    return std::max(volume_bound(sizes, capacity), first_medium_l2(sizes, capacity, upper));
}

std::uint64_t cardinality_bound(const std::vector<std::uint64_t>& sizes,
                                const media_capacity& capacity) {
    std::vector<std::uint64_t> copy;
    const std::vector<std::uint64_t>& falling = decreasing(sizes, copy);
    const std::size_t n = falling.size();
    const auto rising = [&falling, n](std::size_t i) { return falling[n - 1 - i]; };
    // How many of the units from i on fit a medium of these bytes (the smallest of them): the
    // end of that run only moves right as i does, and the run's bytes move with both ends.
    struct run {
        std::uint64_t bytes;
        std::size_t end = 0;
        wide_sum held = 0;  // the bytes of units i .. end - 1
    };
    run on_first{capacity.first}, on_others{capacity.others};
    const auto most_from = [&](std::size_t i, run& r) {
        while (r.end < n && r.held + rising(r.end) <= r.bytes) r.held += rising(r.end++);
        return static_cast<std::uint64_t>(r.end - i);
    };
    const auto drop = [&](std::size_t i, run& r) {
        if (r.end > i) {
            r.held -= rising(i);
        } else {
            r.end = i + 1;
        }
    };
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < n; drop(i, on_first), drop(i, on_others), ++i) {
        if (i > 0 && rising(i) == rising(i - 1)) continue;
        const std::uint64_t count = n - i, first = most_from(i, on_first);
        const std::uint64_t each = std::max<std::uint64_t>(1, most_from(i, on_others));
        // Counts of units: a division of 64 bits serves.
        const std::uint64_t bound = count <= first ? 1 : 1 + (count - first + each - 1) / each;
        best = std::max(best, bound);
    }
    return best;
}

namespace {

// The units that the media before the last cannot take by count, among falling (largest first):
// no medium holds more units than its smallest ones fill.
std::size_t forced_on_last(const std::vector<std::uint64_t>& falling,
                           const media_capacity& capacity, std::uint64_t media) {
    const std::size_t n = falling.size();
    const auto rising = [&falling, n](std::size_t i) { return falling[n - 1 - i]; };
    const auto most_units = [&](std::uint64_t bytes) {
        std::size_t count = 0;
        for (wide_sum sum = 0; count < n && sum + rising(count) <= bytes; ++count) {
            sum += rising(count);
        }
        return wide_sum(count);
    };
    const wide_sum held_before =
        most_units(capacity.first) + wide_sum(media - 2) * most_units(capacity.others);
    return held_before < n ? n - static_cast<std::size_t>(held_before) : 0;
}

}  // namespace

std::uint64_t least_last_load(const std::vector<std::uint64_t>& sizes,
                              const media_capacity& capacity, std::uint64_t media) {
    std::vector<std::uint64_t> copy;
    const std::vector<std::uint64_t>& falling = decreasing(sizes, copy);
    if (falling.empty() || media < 2) return 0;
    wide_sum total = 0;
    for (const std::uint64_t s : falling) total += s;
    const wide_sum before = capacity.first + wide_sum(media - 2) * capacity.others;
    std::uint64_t least = std::max<std::uint64_t>(
        falling.back(), total > before ? static_cast<std::uint64_t>(total - before) : 0);
    const std::size_t forced = forced_on_last(falling, capacity, media);
    wide_sum load = 0;
    for (std::size_t i = 0; i < forced; ++i) load += falling[falling.size() - 1 - i];
    return std::max<std::uint64_t>(least, static_cast<std::uint64_t>(load));
}

std::size_t least_last_units(const std::vector<std::uint64_t>& sizes,
                             const media_capacity& capacity, std::uint64_t media) {
    std::vector<std::uint64_t> copy;
    const std::vector<std::uint64_t>& falling = decreasing(sizes, copy);
    if (falling.empty() || media < 2) return 0;
    return std::max<std::size_t>(1, forced_on_last(falling, capacity, media));
}

media_bound strongest_media_bound(const std::vector<std::uint64_t>& sizes,
                                  const media_capacity& capacity, std::uint64_t upper) {
    media_bound best{volume_bound(sizes, capacity), media_bound_source::volume};
    const std::uint64_t l2 = first_medium_l2(sizes, capacity, upper);
    if (l2 > best.media) best = {l2, media_bound_source::l2};
    const std::uint64_t count = cardinality_bound(sizes, capacity);
    if (count > best.media) best = {count, media_bound_source::cardinality};
    return best;
}

const char* media_bound_name(media_bound_source s) {
    switch (s) {
        case media_bound_source::volume:
            return "the volume bound";
        case media_bound_source::l2:
            return "the L2 bound";
        case media_bound_source::cardinality:
            return "the cardinality bound";
        case media_bound_source::exact_search:
            return "the exact search";
        case media_bound_source::relaxation:
            return "the linear relaxation";
    }
    return "";
}
