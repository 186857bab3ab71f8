// A stable radix sort, least significant byte first, in stretches side by side: each pass counts
// its byte in every stretch, then each stretch moves its units to where the units of each byte
// value from the stretches before it end, so units of one value keep their order. Over a whole
// size list the first pass reads the list itself and sets the zero sizes apart.
#include "global/size_order.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "base/side_by_side.hpp"

namespace {

// Below this many units a comparison sort is quicker than the passes' counting.
constexpr std::size_t radix_sort_units = 4096;
constexpr std::size_t size_bytes = 8;
constexpr std::size_t byte_values = 256;
// A stretch has at least this many units: below it a thread costs more than it saves.
constexpr std::size_t stretch_least_units = 262144;
// From this many units on the lists are made on several threads: 32 MiB a list, above which the
// allocator maps every list apart whatever thread asks. A shorter list made on another thread
// comes from that thread's arena, which the search's later lists do not reuse (at 1,000,000 units
// the peak rose by 6 to 14 MiB).
constexpr std::size_t lists_side_by_side_units = std::size_t(1) << 22;

using byte_counts = std::array<std::size_t, byte_values>;

// The byte of a size that a pass sorts on, reversed so that larger sizes come first.
std::size_t reversed_byte(std::uint64_t size, std::size_t byte) {
    return byte_values - 1 - static_cast<std::size_t>((size >> (8 * byte)) & (byte_values - 1));
}

// The units cut into stretches of about one length, one for each thread.
struct stretches {
    std::size_t count = 1, length = 0, units = 0;
    std::size_t begin(std::size_t s) const { return std::min(units, s * length); }
    std::size_t end(std::size_t s) const { return std::min(units, (s + 1) * length); }
};

stretches cut(std::size_t units, unsigned workers) {
    stretches s;
    s.units = units;
    s.count = std::clamp<std::size_t>(units / stretch_least_units, 1, std::max(1u, workers));
    s.length = (units + s.count - 1) / s.count;
    return s;
}

// The bits in which some size differs from the first: a byte without any orders nothing.
std::uint64_t differing_bits(const std::vector<std::uint64_t>& sizes, const stretches& parts) {
    std::vector<std::uint64_t> bits(parts.count, 0);
    const std::uint64_t first = sizes.front();
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        std::uint64_t differ = 0;
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) differ |= sizes[i] ^ first;
        bits[s] = differ;
    });
    std::uint64_t differ = 0;
    for (const std::uint64_t b : bits) differ |= b;
    return differ;
}

// Each stretch's count of each value into where its units of that value go: each value's units
// of every stretch, stretch by stretch, then the next value's.
void counts_to_starts(std::vector<byte_counts>& counts) {
    std::size_t at = 0;
    for (std::size_t value = 0; value < byte_values; ++value) {
        for (byte_counts& c : counts) at += std::exchange(c[value], at);
    }
}

// The units as the two lists of a pass: their sizes and their positions.
struct unit_lists {
    std::vector<std::uint64_t>& sizes;
    std::vector<std::size_t>& positions;
};

// Each stretch's count of units for each value of the byte; zero sizes left out when asked (the
// first pass sets them apart).
template <bool zeros_left_out>
std::vector<byte_counts> count_by_byte(const std::vector<std::uint64_t>& sizes, std::size_t byte,
                                       const stretches& parts) {
    std::vector<byte_counts> counts(parts.count);
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        byte_counts& of_stretch = counts[s];
        of_stretch.fill(0);
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            if (zeros_left_out && sizes[i] == 0) continue;
            ++of_stretch[reversed_byte(sizes[i], byte)];
        }
    });
    return counts;
}

// One pass over a byte: the units of from into to, in order of the byte, each value's units in
// the order they came.
void move_by_byte(const unit_lists& from, const unit_lists& to, std::size_t byte,
                  const stretches& parts) {
    std::vector<byte_counts> start = count_by_byte<false>(from.sizes, byte, parts);
    counts_to_starts(start);
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        byte_counts& next = start[s];
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            const std::size_t k = next[reversed_byte(from.sizes[i], byte)]++;
            to.sizes[k] = from.sizes[i];
            to.positions[k] = from.positions[i];
        }
    });
}

// What a first look at the whole list finds: the zero sizes of each stretch and the bits in
// which the other sizes differ from the first of them.
struct list_look {
    std::vector<std::size_t> zeros;  // of each stretch
    std::uint64_t differ = 0;
};

list_look look_at(const std::vector<std::uint64_t>& all, const stretches& parts) {
    const auto nonzero = std::find_if(all.begin(), all.end(), [](std::uint64_t s) { return s; });
    const std::uint64_t first = nonzero == all.end() ? 0 : *nonzero;
    list_look look{std::vector<std::size_t>(parts.count, 0), 0};
    std::vector<std::uint64_t> bits(parts.count, 0);
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        std::size_t zeros = 0;
        std::uint64_t differ = 0;
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            zeros += all[i] == 0;
            differ |= all[i] == 0 ? 0 : all[i] ^ first;
        }
        look.zeros[s] = zeros;
        bits[s] = differ;
    });
    for (const std::uint64_t b : bits) look.differ |= b;
    return look;
}

// The first pass, straight from the whole list: its nonzero units into to in order of byte (each
// value's in the order they came), the positions of its zero sizes into zeros.
void split_by_byte(const std::vector<std::uint64_t>& all, const list_look& look,
                   const unit_lists& to, std::vector<std::size_t>& zeros, std::size_t byte,
                   const stretches& parts) {
    std::vector<byte_counts> start = count_by_byte<true>(all, byte, parts);
    counts_to_starts(start);
    std::vector<std::size_t> zero_at(parts.count, 0);
    for (std::size_t s = 1; s < parts.count; ++s) zero_at[s] = zero_at[s - 1] + look.zeros[s - 1];
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        byte_counts& next = start[s];
        std::size_t zero = zero_at[s];
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            if (all[i] == 0) {
                zeros[zero++] = i;
                continue;
            }
            const std::size_t k = next[reversed_byte(all[i], byte)]++;
            to.sizes[k] = all[i];
            to.positions[k] = i;
        }
    });
}

// Whether some byte from first on orders something.
bool passes_from(std::size_t first, std::uint64_t differ) {
    return first < size_bytes && (differ >> (8 * first)) != 0;
}

// A pass over each byte from first on in which the sizes differ, in turn, from lists into moved
// (both of one length) and back.
void move_by_bytes_from(std::size_t first, std::uint64_t differ, const unit_lists& lists,
                        const unit_lists& moved, const stretches& parts) {
    for (std::size_t byte = first; byte < size_bytes; ++byte) {
        if (((differ >> (8 * byte)) & (byte_values - 1)) == 0) continue;
        move_by_byte(lists, moved, byte, parts);
        lists.sizes.swap(moved.sizes);
        lists.positions.swap(moved.positions);
    }
}

// Pairs of lists made at a length, side by side on long lists: each is zeroed as it is made, and
// on one thread the page faults of four lists of 10,000,000 units took longer than the passes
// over them.
void make_lists(std::size_t units, const std::vector<unit_lists>& pairs, unsigned workers) {
    if (units < lists_side_by_side_units) workers = 1;
    run_side_by_side(2 * pairs.size(), workers, [&](std::size_t k) {
        if (k % 2 == 0) {
            pairs[k / 2].sizes.resize(units);
        } else {
            pairs[k / 2].positions.resize(units);
        }
    });
}

// The lowest byte in which some sizes differ, or 0 where none do.
std::size_t lowest_differing_byte(std::uint64_t differ) {
    return differ == 0 ? 0 : static_cast<std::size_t>(__builtin_ctzll(differ)) / 8;
}

}  // namespace

void split_largest_first(const std::vector<std::uint64_t>& all, unsigned workers,
                         std::vector<std::uint64_t>& sizes, std::vector<std::size_t>& positions,
                         std::vector<std::size_t>& zeros) {
    const stretches parts = cut(all.size(), all.size() < radix_sort_units ? 1 : workers);
    const list_look look = look_at(all, parts);
    std::size_t zero_count = 0;
    for (const std::size_t z : look.zeros) zero_count += z;
    zeros.resize(zero_count);
    const std::size_t first = lowest_differing_byte(look.differ);
    std::vector<std::uint64_t> moved_sizes;
    std::vector<std::size_t> moved_positions;
    std::vector<unit_lists> lists{{sizes, positions}};
    const bool radix = all.size() >= radix_sort_units;
    if (radix && passes_from(first + 1, look.differ)) {
        lists.push_back({moved_sizes, moved_positions});
    }
    make_lists(all.size() - zero_count, lists, radix ? workers : 1);
    if (!radix) {
        std::size_t k = 0, zero = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == 0) {
                zeros[zero++] = i;
            } else {
                sizes[k] = all[i];
                positions[k++] = i;
            }
        }
        sort_largest_first(sizes, positions, 1);
        return;
    }
    split_by_byte(all, look, lists[0], zeros, first, parts);
    if (lists.size() == 1) return;
    move_by_bytes_from(first + 1, look.differ, lists[0], lists[1], cut(sizes.size(), workers));
}

void sort_largest_first(std::vector<std::uint64_t>& sizes, std::vector<std::size_t>& positions,
                        unsigned workers) {
    if (sizes.size() < radix_sort_units) {
        std::vector<std::size_t> order(sizes.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return sizes[a] != sizes[b] ? sizes[a] > sizes[b] : positions[a] < positions[b];
        });
        std::vector<std::uint64_t> sorted_sizes(order.size());
        std::vector<std::size_t> sorted_positions(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            sorted_sizes[k] = sizes[order[k]];
            sorted_positions[k] = positions[order[k]];
        }
        sizes.swap(sorted_sizes);
        positions.swap(sorted_positions);
        return;
    }
    const stretches parts = cut(sizes.size(), workers);
    const std::uint64_t differ = differing_bits(sizes, parts);
    if (!passes_from(0, differ)) return;  // every size alike: in position order already
    std::vector<std::uint64_t> moved_sizes;
    std::vector<std::size_t> moved_positions;
    make_lists(sizes.size(), {{moved_sizes, moved_positions}}, workers);
    move_by_bytes_from(0, differ, {sizes, positions}, {moved_sizes, moved_positions}, parts);
}
