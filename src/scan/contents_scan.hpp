// The contents scan: the units of collect_units, and what each puts on a disc, from the same walks.
#pragma once

#include <vector>

#include "cli/command_line.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"
#include "scan/unit_files.hpp"
#include "scan/unit_split.hpp"

// Collects the units as collect_units does (same walks, same options, same units in the same
// order) and what each puts on the disc. A unit's place is the name of the source folder as
// resolved (its last component; none for "/"), then its path below it; a listed unit's place is
// its path without a leading "/". A listed path whose place is empty or climbs with ".." ends
// the run naming its line. Listed units are walked when they are folders; one that names
// nothing on disk is a file of its listed size.
// A folder unit is whole (disc_contents::whole) when the walk met nothing inside it but files
// and folders reached by their own names, and passed nothing by there.
// With split, the folder values' walks split and note folders as unit_forming_visitor does. With
// files, the files of every unit are recorded there too (a listed unit with its status read from
// disk, if any).
disc_contents collect_disc_units(const command_line_values& values, std::vector<SourceItem>& units,
                                 unit_split* split = nullptr, unit_files* files = nullptr);
