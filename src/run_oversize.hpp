// Units larger than a medium: the check that ends the run, and --skip_too_big's leaving out.
#pragma once

#include <cstddef>
#include <vector>

#include "base/media_capacity.hpp"
#include "cli/command_line.hpp"
#include "run_set.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// With --skip_too_big: reports every unit larger than a medium (with --iso, by what it takes on
// the disc) on standard error and leaves it out (from contents too); returns how many were left
// out (from contents and the set's records too). With --iso the rest is sized again without
// them, until none is too big, since shared folders were counted with them.
std::size_t leave_out_oversize(const command_line_values& values, std::vector<SourceItem>& units,
                               disc_contents& contents, run_set& set, run_capacity& capacity);
// Reports every unit larger than a medium, then ends the run when there was one; packed tells
// without another pass when there is none.
void check_oversize(const std::vector<SourceItem>& units, const packed_units& packed,
                    const media_capacity& capacity);
