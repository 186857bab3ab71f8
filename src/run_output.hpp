// The run's output: the layouts on standard output or in a file, and the path lists.
#pragma once

#include <vector>

#include "base/media_capacity.hpp"
#include "cli/command_line.hpp"
#include "iso/path_list.hpp"
#include "report/text_layout.hpp"
#include "run_set.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Ends the run with one "Error: " line when something written to standard output did not arrive
// (a full disk, a closed pipe). Every step that writes there calls it when it is done.
void check_standard_output();
// The "Unoptimized ordering" block of a verbose run: the layout in collection order, which the
// packed units are in unless packed.searched.
void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_capacity& capacity);
// With --path_lists, one path list per medium of the final layout (with the set's files on the
// discs, their lines too), each beside its volume label when the set is named (--label or
// --catalogue) and, with the set's files on the discs, the disc's index; every check that can
// refuse their lines done (names, places, line lengths) and nothing written yet.
std::vector<path_list_file> plan_medium_path_lists(const command_line_values& values,
                                                   const packed_units& packed,
                                                   const std::vector<SourceItem>& units,
                                                   const run_capacity& capacity,
                                                   const disc_contents& contents,
                                                   const run_set& disc_set);
// The final layout, as JSON or (--format text) as the text layout with bound and notes, the set's
// catalogue (--catalogue) and the path lists. Every refusal comes first (the report's file, the
// catalogue's, the list folder, any two colliding); then the catalogue, the report file and every
// list are written completely to temporary files, renamed into place
// (the report last, after the older lists are removed) with signals held, so a failure leaves the
// old set and no temporary file. Without --output the layout goes to standard output last; in a
// verbose run headed "Optimized ordering", or with --keep_order "Unoptimized ordering".
// The lists alone, as a set, in the folder at path (made when missing), the older lists removed.
void write_path_list_folder(const std::string& path, const std::vector<path_list_file>& lists);
void write_layout_and_lists(const command_line_values& values, const packed_units& packed,
                            const std::vector<SourceItem>& units, const run_capacity& capacity,
                            const layout_bound& bound, const std::vector<path_list_file>& lists,
                            const layout_notes& notes, const run_set& disc_set);
