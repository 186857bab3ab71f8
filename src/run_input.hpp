// The run's input: the size texts, the folders and the units they hold, and the units' words.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"
#include "scan/unit_files.hpp"
#include "scan/unit_sink.hpp"
#include "scan/unit_split.hpp"

// "?" as either size text lists the accepted sizes and ends the run with status 0.
void answer_size_query(const command_line_values& values);
// The size texts as capacities (usable as given); a missing or unknown size ends the run.
run_capacity read_media_capacity(const command_line_values& values);
// Every folder, then every rfolder, must be an existing directory; the first that is not ends the
// run.
void validate_folders(const command_line_values& values);
// The units of every folder value, then of every rfolder value, then those of the unit list. With
// split, the folder values' walks split and note folders (source_scan.hpp); with files, the
// files of every unit are recorded there too; with sink, each unit goes there once its size is
// final, in order.
std::vector<SourceItem> collect_units(const command_line_values& values,
                                      unit_split* split = nullptr, unit_files* files = nullptr,
                                      unit_sink* sink = nullptr);
// The same into units; with --iso or --path_lists also what each unit puts on the disc, from the
// same walks. With --split_big, a folder unit larger than a medium (with --iso, by what it takes on
// the disc) is split into its entries, and each of them that is a folder and still too large in
// turn: the walks are made again, as long as they find folders to split; split.split then names
// them. With files, the files of the units in the end are recorded there. reserve, when given,
// takes from a copy of capacity what the set's own files keep on every medium for these units
// (run_set's plan_set_files), so that a folder is split where only that room makes it too large.
// sink, when given, takes the units as above; only a run without --split_big, --iso or
// --path_lists may give one (those walk again or size the units after the walk).
using set_reserve = std::function<void(const std::vector<SourceItem>&, run_capacity&)>;
disc_contents collect_units(const command_line_values& values, const run_capacity& capacity,
                            std::vector<SourceItem>& units, unit_split& split,
                            unit_files* files = nullptr, const set_reserve& reserve = {},
                            unit_sink* sink = nullptr);
// With -v: each folder --split_big split ("Split folder: PATH<TAB>BYTES"), then each unit's path
// and size on standard output.
void list_units(const std::vector<SourceItem>& units, const std::vector<split_folder>& split = {});
