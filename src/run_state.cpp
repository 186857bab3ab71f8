// The packed units the search and the disc sizes start from: one word per unit, in collection
// order.
#include "run_state.hpp"

#include <numeric>

#include "scan/memory_ahead.hpp"

namespace {

// From this many units on, the helper faults in the two arrays' pages ahead of the writing (16
// MB on a million units), in the order they are written.
constexpr std::size_t populated_units = std::size_t{1} << 16;

}  // namespace

packed_units pack_units(const std::vector<SourceItem>& units) {
    packed_units packed;
    packed.words.reserve(units.size());
    packed.unit_numbers.reserve(units.size());
    if (units.size() >= populated_units) {
        populate_ahead(packed.words.data(), units.size() * sizeof(PackedFile));
        populate_ahead(packed.unit_numbers.data(), units.size() * sizeof(std::uint64_t));
    }
    for (std::uint64_t i = 0; i < units.size(); ++i) {
        // From unit 256 on the index field wraps; the unit number beside the word stays exact.
        const std::uint64_t size = units[i].size;
        packed.words.push_back(make_packed_file(i, size));
        if (size > packed.largest) packed.largest = size;
    }
    packed.unit_numbers.resize(units.size());
    std::iota(packed.unit_numbers.begin(), packed.unit_numbers.end(), std::uint64_t{0});
    return packed;
}
