// A search for one medium fewer through the linear relaxation: its duals price every filling of a
// medium, and a packing with k media can only use fillings whose reduced costs sum to at most
// k less the relaxation's optimum. Those fillings are listed and an integer search covers the
// units with them. Kept across rounds, so the relaxation is solved once.
#pragma once

#include <cstdint>
#include <vector>

#include "global/packing.hpp"
#include "global/relaxation_fillings.hpp"
#include "global/relaxation_lp.hpp"
#include "global/search_budget.hpp"

class pattern_search {
  public:
    // units: the positions of the nonzero units in sizes. Only media of one size and up to 2,000
    // unit sizes are handled; otherwise the search never finds anything.
    pattern_search(const std::vector<std::size_t>& units, const std::vector<std::uint64_t>& sizes,
                   const media_capacity& capacity);

    // Looks for a packing into media media, starting the relaxation from best (a packing of all
    // the units), within step_limit steps for each part. On success p holds the packing.
    bool pack(const packing& best, std::uint64_t media, std::uint64_t step_limit,
              search_budget& budget, packing& p);

    // Looks for a packing into media media by diving on the relaxation (relaxation_dive.hpp),
    // starting from best's fillings, within step_limit steps; seed and first_try choose the
    // dive's variant. Safe to call from several threads at once.
    bool dive(const packing& best, std::uint64_t media, std::uint64_t step_limit,
              std::uint64_t seed, std::size_t first_try, search_budget& budget, packing& p) const;

    bool solved() const { return relaxation_.solved; }

    // Once the relaxation has been solved: the media count its optimum proves, rounded up with
    // room for the solver's rounding; 0 before.
    std::uint64_t proven_media() const;

  private:
    // Solves the relaxation once, starting from best's fillings, within step_limit steps; true
    // when it is solved.
    bool solve(const packing& best, std::uint64_t step_limit, search_budget& budget);
    std::vector<medium_pattern> fillings_of(const packing& layout) const;
    bool place_units(const std::vector<std::uint64_t>& counts, std::uint64_t media,
                     packing& p) const;

    const std::vector<std::uint64_t>& sizes_;
    std::uint64_t capacity_ = 0;
    bool usable_ = false;
    std::vector<unit_kind> kinds_;                   // largest first
    std::vector<std::vector<std::size_t>> members_;  // the units of each kind
    master_lp_result relaxation_;
    std::uint64_t listed_for_ = 0;  // the media count the fillings were listed for, 0 for none
    std::vector<medium_pattern> patterns_;
};
