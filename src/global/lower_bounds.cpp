// Volume and Martello-Toth L2 bounds, adapted to a first medium of another size.
#include "global/lower_bounds.hpp"

#include <algorithm>

#include "base/wide_sum.hpp"

namespace {

std::uint64_t ceil_div(wide_sum a, std::uint64_t b) {
    return static_cast<std::uint64_t>((a + b - 1) / b);
}

// L2 over a non-increasing size list plus `extra` units of size extra_size.
std::uint64_t l2_with_extra(std::vector<std::uint64_t> sizes, std::uint64_t capacity,
                            std::uint64_t extra_size, std::uint64_t extra) {
    struct group {
        std::uint64_t size;
        std::uint64_t count;
    };
    std::vector<group> groups;
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    bool extra_done = extra == 0 || extra_size == 0;
    for (const std::uint64_t s : sizes) {
        if (!extra_done && extra_size >= s) {
            groups.push_back({extra_size, extra});
            extra_done = true;
        }
        if (!groups.empty() && groups.back().size == s) {
            ++groups.back().count;
        } else {
            groups.push_back({s, 1});
        }
    }
    if (!extra_done) groups.push_back({extra_size, extra});
    // Merge a possible duplicate made by the extra group.
    std::vector<group> merged;
    for (const group& g : groups) {
        if (!merged.empty() && merged.back().size == g.size) {
            merged.back().count += g.count;
        } else {
            merged.push_back(g);
        }
    }
    const std::size_t d = merged.size();
    // Prefix counts and sums in non-increasing order.
    std::vector<std::uint64_t> count_before(d + 1, 0);
    std::vector<wide_sum> sum_before(d + 1, 0);
    for (std::size_t i = 0; i < d; ++i) {
        count_before[i + 1] = count_before[i] + merged[i].count;
        sum_before[i + 1] = sum_before[i] + wide_sum(merged[i].size) * merged[i].count;
    }
    // first index whose size is <= limit
    const auto first_at_most = [&](std::uint64_t limit) {
        std::size_t lo = 0, hi = d;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (merged[mid].size <= limit) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        return lo;
    };
    const std::size_t half_start = first_at_most(capacity / 2);  // sizes <= C/2 from here
    std::uint64_t best = 0;
    // k = 0 and every distinct size <= C/2 as the threshold.
    std::vector<std::uint64_t> thresholds{0};
    for (std::size_t i = half_start; i < d; ++i) thresholds.push_back(merged[i].size);
    for (const std::uint64_t k : thresholds) {
        const std::size_t j2_start = first_at_most(capacity - k);  // J1: before this
        // J3: sizes in [k, C/2]: indices half_start .. (last index with size >= k)
        std::size_t j3_end = half_start;
        {
            std::size_t lo = half_start, hi = d;
            while (lo < hi) {
                const std::size_t mid = (lo + hi) / 2;
                if (merged[mid].size >= k) {
                    lo = mid + 1;
                } else {
                    hi = mid;
                }
            }
            j3_end = lo;
        }
        const std::uint64_t j1 = count_before[j2_start];
        const std::uint64_t j2 = count_before[half_start] - count_before[j2_start];
        const wide_sum j2_sum = sum_before[half_start] - sum_before[j2_start];
        const wide_sum j3_sum = sum_before[j3_end] - sum_before[half_start];
        const wide_sum j2_room = wide_sum(j2) * capacity - j2_sum;
        std::uint64_t bound = j1 + j2;
        if (j3_sum > j2_room) bound += ceil_div(j3_sum - j2_room, capacity);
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
    std::vector<std::uint64_t> rising = sizes;
    std::sort(rising.begin(), rising.end());
    const std::size_t n = rising.size();
    std::vector<wide_sum> before(n + 1, 0);  // bytes of the i smallest
    for (std::size_t i = 0; i < n; ++i) before[i + 1] = before[i] + rising[i];
    // How many of the units from i on fit a medium of these bytes: the smallest of them.
    const auto most_from = [&](std::size_t i, std::uint64_t bytes) {
        const wide_sum limit = before[i] + bytes;
        return static_cast<std::uint64_t>(
            std::upper_bound(before.begin() + static_cast<std::ptrdiff_t>(i), before.end(), limit) -
            before.begin() - 1 - static_cast<std::ptrdiff_t>(i));
    };
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && rising[i] == rising[i - 1]) continue;
        const std::uint64_t count = n - i, first = most_from(i, capacity.first);
        const std::uint64_t each = std::max<std::uint64_t>(1, most_from(i, capacity.others));
        const std::uint64_t bound =
            count <= first ? 1 : 1 + ceil_div(wide_sum(count - first), each);
        best = std::max(best, bound);
    }
    return best;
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
