// The check that no two units on one medium take the same place in its image.
#pragma once

#include <vector>

#include "report/media_layout.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Ends the run when, on one medium, two units have the same place, or one unit's place is a
// folder that another unit needs (a file, or a folder unit, standing where another unit's path
// goes on): one "Error: " line naming the medium, the place and both units.
void check_places(const std::vector<medium_layout>& media, const std::vector<SourceItem>& units,
                  const disc_contents& contents);
