// The run's set of discs: its name and date; with --catalogue the files of every unit for the
// catalogue; with --catalogue and --path_lists the catalogue and each disc's own index at every
// disc's root, planned like units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "report/catalogue_writer.hpp"
#include "report/disc_set.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_files.hpp"

struct run_set {
    disc_set set;
    bool catalogue = false;  // --catalogue: the scans record every unit's files in files
    bool on_discs = false;   // --catalogue and --path_lists: the set's files go on every disc
    bool labelled = false;   // --catalogue or --label: --path_lists writes each disc's label
    unit_files files;
    // Once the layout is settled: per unit its disc (from 1), the media count, and with the set's
    // files on the discs the catalogue's bytes and each medium's index (empty for an empty one).
    std::vector<disc_number> medium_of;
    std::size_t media = 0;
    std::uint64_t catalogue_size = 0;
    std::vector<std::string> indexes;
};

// The set's name (--label, which must be printable text; else the name of the first folder or
// rfolder as resolved, or of the unit list without its extension) and date (SOURCE_DATE_EPOCH
// when set, as reproducible builds give it, else now). A bad value ends the run.
run_set name_the_set(const command_line_values& values);

// After the scan. With --catalogue, every listed unit must have a place on a disc. With the set's
// files on the discs (which --path_lists plans with ISO sizes): their names at the root (none
// that a unit takes there), and what they take in an image, into capacity.set_files: on every
// medium an upper bound (each file's disc number counted with as many digits as the units' count
// plus one has, whole sectors, the root's records), per unit its lines in its disc's index,
// which the disc sizes add to the unit's.
void plan_set_files(const command_line_values& values, const std::vector<SourceItem>& units,
                    run_set& set, run_capacity& capacity);

// With --skip_too_big, as units are left out: the set's records of them go too.
void keep_set_units(run_set& set, run_capacity& capacity, const std::vector<bool>& keep);

// Once the layout is settled: each unit's disc; with the set's files on the discs, the
// catalogue's bytes, each medium's index and the files at each medium's root, which the exact
// images then count.
void settle_set_files(const command_line_values& values, const packed_units& packed,
                      const std::vector<SourceItem>& units, run_set& set, run_capacity& capacity);

// The catalogue's header for this run.
catalogue_header make_catalogue_header(const command_line_values& values, const run_set& set,
                                       const run_capacity& capacity);
