// The run's output: the layouts on standard output or in a file, and the path lists.
#pragma once

#include <vector>

#include "base/media_capacity.hpp"
#include "cli/command_line.hpp"
#include "iso/path_list.hpp"
#include "report/text_layout.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Ends the run with one "Error: " line when something written to standard output did not arrive
// (a full disk, a closed pipe). Every step that writes there calls it when it is done.
void check_standard_output();
// The "Unoptimized ordering" block of a verbose run: the layout in collection order.
void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_capacity& capacity);
// The final layout to the output file, or to standard output, as JSON or (--format text) as the
// text layout with bound; a write that fails ends the run.
// In a verbose run it is headed "Optimized ordering", or with --keep_order "Unoptimized ordering".
void write_final_layout(const command_line_values& values, const packed_units& packed,
                        const std::vector<SourceItem>& units, const run_capacity& capacity,
                        const layout_bound& bound);
// With --path_lists, one path list per medium of the final layout, every check that can refuse
// them done (the folder, names, places, line lengths) and nothing written yet.
std::vector<path_list_file> plan_medium_path_lists(const command_line_values& values,
                                                   const packed_units& packed,
                                                   const std::vector<SourceItem>& units,
                                                   const media_capacity& capacity,
                                                   const disc_contents& contents);
// Writes them, each replacing its old file, and removes the older layout's lists.
void write_medium_path_lists(const command_line_values& values,
                             const std::vector<path_list_file>& lists);
