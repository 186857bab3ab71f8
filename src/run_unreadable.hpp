// Files the user may not read, which an image tool would leave off the disc: the run ends naming
// them, or with --skip_unreadable goes on without them.
#pragma once

#include <cstddef>
#include <vector>

#include "cli/command_line.hpp"
#include "run_set.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// The most unreadable files the refusal names one by one; a count tells the rest.
constexpr std::size_t shown_unreadable_files = 20;

// With --iso or --path_lists, when some regular file of the plan may not be read: without
// --skip_unreadable ends the run, before anything is written, with an "Unreadable file: PATH"
// line for each of the first shown_unreadable_files, a count of the others and one "Error: "
// line (status 1). With it, writes such a line for every one on standard error and leaves each
// out: a file inside a folder unit is left out of it already (contents), a unit that is such a
// file is left out of units, contents and the set's files here. Returns how many files were
// left out.
std::size_t leave_out_unreadable(const command_line_values& values, std::vector<SourceItem>& units,
                                 disc_contents& contents, run_set& set, run_capacity& capacity);
