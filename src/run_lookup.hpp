// The lookup run: which disc of which set holds the files that match (--where).
#pragma once

#include "cli/command_line.hpp"

// Status of a lookup that could not read a catalogue (or was given none): apart from 1, which
// says that no file matched.
constexpr int lookup_failed_status = 2;

// With --where: reads each catalogue given as an argument ("-": standard input) and writes, for
// each file whose place on its disc matches one of the patterns, "SET<TAB>disc N of M<TAB>PLACE"
// on standard output (names shown as the text plan shows them), catalogue by catalogue, in each
// one's order. Then ends the run: status 0 when a file matched, 1 when none did, and
// lookup_failed_status with one "Error: " line when a catalogue cannot be read (the lines of the
// catalogues before it written). Without --where it returns at once.
void look_up_files(const command_line_values& values);
