// The run's images (--images): each medium's ISO 9660 image sized by the library before anything
// is written, then written with its checksum manifest once the report is in place.
#pragma once

#include <vector>

#include "cli/command_line.hpp"
#include "run_set.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// With --images or --verify in a build without libisofs: the run ends at once, saying so (with
// --verify's status of a check that could not be made).
void check_images_available(const command_line_values& values);

// With --images: every medium's image sized by libisofs, and the layout's free space per medium
// made what that image leaves (no model, no sector kept back). The image folder is made and
// checked here; an image larger than its medium, or a file that can no longer be read as planned,
// ends the run before anything is written.
void measure_library_images(const command_line_values& values, const packed_units& packed,
                            const std::vector<SourceItem>& units, const disc_contents& contents,
                            run_capacity& capacity, const run_set& set);

// With --images: each medium's image ("medium-NN.iso", numbered as the path lists) and beside it
// its manifest ("medium-NN.sha256"), written to temporary files and renamed into place one
// medium at a time, with a progress line on a terminal. A read or write failure ends the run
// with one line naming the file and the medium: the image being written is removed, the earlier
// ones and the report stay. Images and manifests of an earlier plan are removed at the end. With
// --check_images each image, once in place, is read back through the library and must hold what
// its manifest says, else the run ends with the first difference.
void write_medium_images(const command_line_values& values, const packed_units& packed,
                         const std::vector<SourceItem>& units, const disc_contents& contents,
                         const run_capacity& capacity, const run_set& set);
