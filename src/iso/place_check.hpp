// Places of units on a disc: the numbers the fill keeps units of one place apart by, and the
// check that no two units on one medium take the same place in its image.
#pragma once

#include <cstddef>
#include <vector>

#include "report/media_layout.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Each unit's place as a number: units of one place share it, and a unit whose place is a shared
// folder has that folder's node number. Beside it, the shared folders above each unit. Empty when
// no two units can take one place (disc_contents::places_may_clash): then none clashes.
struct unit_places {
    std::vector<std::size_t> place;        // per unit
    std::vector<std::size_t> above_start;  // per unit and one more: where its folders begin
    std::vector<std::size_t> above;        // shared folder nodes, unit by unit
    std::size_t count = 0;                 // every place number is below it
};
unit_places measure_places(const disc_contents& contents);

// The places taken on the media of a fill, medium by medium as the fill opens them.
class medium_places {
  public:
    explicit medium_places(const unit_places& places);
    // Whether unit would stand where a unit on medium stands, or where a folder that one needs
    // stands, or need a folder where one of them stands.
    bool clashes(std::size_t unit, std::size_t medium) const;
    void take(std::size_t unit, std::size_t medium);

  private:
    const unit_places& places_;
    std::vector<std::size_t> taken_on_;   // per place: the last medium a unit took it on
    std::vector<std::size_t> needed_on_;  // per place: the last medium a unit needed it on
};

// Ends the run when, on one medium, two units have the same place, or one unit's place is a
// folder that another unit needs (a file, or a folder unit, standing where another unit's path
// goes on): one "Error: " line naming the medium, the place and both units.
void check_places(const std::vector<medium_layout>& media, const std::vector<SourceItem>& units,
                  const disc_contents& contents);
