// The steps of one run between parsing and the search: sizes, folders, units, words, output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/media_capacity.hpp"
#include "cli/command_line.hpp"
#include "fit/fit_arithmetic.hpp"
#include "iso/iso_size.hpp"
#include "iso/path_list.hpp"
#include "report/media_layout.hpp"
#include "report/text_layout.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// The media of a run, parsed once from the size texts and carried to the layout.
struct run_capacity {
    media_capacity media;  // what the media hold, as the size texts give it
    // What the search and the layout fill: media, or with --iso what an image leaves for the
    // units (until the layout is settled, less the directories kept back on every medium).
    media_capacity usable;
    // With --iso, once the layout is settled: per medium, its bytes and what the larger of the
    // exact images of its path list leaves free (an empty medium keeps its capacity).
    std::vector<medium_space> spaces;
};

// The packed words in search order, each with its unit's full number beside it (the word's index
// field tells only 256 units apart).
struct packed_units {
    std::vector<PackedFile> words;
    std::vector<std::uint64_t> unit_numbers;
    std::uint64_t largest = 0;  // the largest size when packed, whole (a word holds 56 bits)
};

// Ends the run with one "Error: " line when something written to standard output did not arrive
// (a full disk, a closed pipe). Every step that writes there calls it when it is done.
void check_standard_output();
// "?" as either size text lists the accepted sizes and ends the run with status 0.
void answer_size_query(const command_line_values& values);
// The size texts as capacities (usable as given); a missing or unknown size ends the run.
run_capacity read_media_capacity(const command_line_values& values);
// Every folder, then every rfolder, must be an existing directory; the first that is not ends the
// run.
void validate_folders(const command_line_values& values);
// The units of every folder value, then of every rfolder value, then those of the unit list.
std::vector<SourceItem> collect_units(const command_line_values& values);
// The same into units; with --iso or --path_lists also what each unit puts on the disc, from the
// same walks.
disc_contents collect_units(const command_line_values& values, std::vector<SourceItem>& units);
// With --skip_too_big: reports every unit larger than a medium (with --iso, by what it takes on
// the disc) on standard error and leaves it out (from contents too); returns how many were left
// out. With --iso the rest is sized again without them, until none is too big, since shared
// folders were counted with them.
std::size_t leave_out_oversize(const command_line_values& values, std::vector<SourceItem>& units,
                               disc_contents& contents, const run_capacity& capacity);
// With --iso, unit sizes and the usable capacity become what an ISO 9660 image takes and holds,
// for the search: bounds for the batch search, each unit's share of its shared directories for
// the global one. Returns the costs for settle_disc_sizes (empty without --iso).
iso_costs plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                          const disc_contents& contents, run_capacity& capacity);
void list_units(const std::vector<SourceItem>& units);
// The units' words in collection order, and the largest size, from one pass over the units.
packed_units pack_units(const std::vector<SourceItem>& units);
// Reports every unit larger than a medium, then ends the run when there was one;
// packed tells without another pass when there is none.
void check_oversize(const std::vector<SourceItem>& units, const packed_units& packed,
                    const media_capacity& capacity);
void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_capacity& capacity);
// Reorders the units for the fewest media over all of them at once (--global); gives the search's
// bound on the media count for the text layout.
layout_bound pack_globally(const command_line_values& values, packed_units& packed,
                           const std::vector<SourceItem>& units, const media_capacity& capacity);
// With --iso, after the search: the fill that pays each shared directory once on every medium
// that needs it, over the search's order (and, for the global search, the collection order when
// that needs fewer media). Unit sizes become what each adds to its medium and capacities the
// whole image space, so the layout's free space is each image's; a unit no empty medium holds
// ends the run as the oversize check does.
void settle_disc_sizes(const command_line_values& values, packed_units& packed,
                       std::vector<SourceItem>& units, run_capacity& capacity,
                       const iso_costs& costs);
// With --iso: fills capacity.spaces from the exact image sizes of every medium of the settled
// layout, built at ISO level 3 for every medium when some unit needs it (as the warning asks).
void measure_exact_images(const command_line_values& values, const packed_units& packed,
                          const std::vector<SourceItem>& units, const disc_contents& contents,
                          const iso_costs& costs, run_capacity& capacity);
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
