// The packed units the search and the disc sizes start from: one word per unit, in collection
// order.
#include "run_state.hpp"

packed_units pack_units(const std::vector<SourceItem>& units) {
    packed_units packed;
    packed.words.reserve(units.size());
    packed.unit_numbers.reserve(units.size());
    for (std::uint64_t i = 0; i < units.size(); ++i) {
        // From unit 256 on the index field wraps; the unit number beside the word stays exact.
        const std::uint64_t size = units[i].size;
        packed.words.push_back(make_packed_file(i, size));
        packed.unit_numbers.push_back(i);
        if (size > packed.largest) packed.largest = size;
    }
    return packed;
}
