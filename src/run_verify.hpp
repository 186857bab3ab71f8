// --verify: a disc (mounted, or its device), a folder or an image file held against the manifest
// of its medium, written beside the medium's image.
#pragma once

#include "cli/command_line.hpp"

// The status of a check that could not read the manifest or the disc.
constexpr int verify_failed_status = 2;

// With --verify PATH and the manifest as the one argument (none for an image file beside its
// manifest): each difference on standard output, then one summary line; ends the run with
// status 0 when everything matches, 1 when not, verify_failed_status with one "Error: " line
// when the manifest or PATH cannot be read.
void verify_disc(const command_line_values& values);
