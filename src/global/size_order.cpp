// A stable radix sort, least significant byte first, in stretches side by side: each pass counts
// its byte in every stretch, then each stretch moves its units to where the units of each byte
// value from the stretches before it end, so units of one value keep their order.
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
constexpr std::size_t stretch_least_units = 65536;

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

// The units as the two lists of a pass: their sizes and their positions.
struct unit_lists {
    std::vector<std::uint64_t>& sizes;
    std::vector<std::size_t>& positions;
};

// One pass over a byte: the units of from into to, in order of the byte, each value's units in
// the order they came.
void move_by_byte(const unit_lists& from, const unit_lists& to, std::size_t byte,
                  const stretches& parts) {
    std::vector<byte_counts> start(parts.count);
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        byte_counts& counts = start[s];
        counts.fill(0);
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            ++counts[reversed_byte(from.sizes[i], byte)];
        }
    });
    // Each value's units of every stretch, stretch by stretch, then the next value's.
    std::size_t at = 0;
    for (std::size_t value = 0; value < byte_values; ++value) {
        for (byte_counts& counts : start) at += std::exchange(counts[value], at);
    }
    run_side_by_side(parts.count, parts.count, [&](std::size_t s) {
        byte_counts& next = start[s];
        for (std::size_t i = parts.begin(s); i < parts.end(s); ++i) {
            const std::size_t k = next[reversed_byte(from.sizes[i], byte)]++;
            to.sizes[k] = from.sizes[i];
            to.positions[k] = from.positions[i];
        }
    });
}

}  // namespace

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
    std::vector<std::uint64_t> moved_sizes(sizes.size());
    std::vector<std::size_t> moved_positions(sizes.size());
    for (std::size_t byte = 0; byte < size_bytes; ++byte) {
        if (((differ >> (8 * byte)) & (byte_values - 1)) == 0) continue;
        move_by_byte({sizes, positions}, {moved_sizes, moved_positions}, byte, parts);
        sizes.swap(moved_sizes);
        positions.swap(moved_positions);
    }
}
