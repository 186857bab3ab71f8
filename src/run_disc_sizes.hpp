// The run's disc sizes (--iso): what units take and media hold in ISO 9660 images, before the
// search and once the layout is settled.
#pragma once

#include <vector>

#include "cli/command_line.hpp"
#include "iso/iso_costs.hpp"
#include "iso/iso_size.hpp"
#include "report/text_layout.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// Disc-true sizes for units and capacity.usable, without the warning plan_disc_sizes adds: the
// bounds that hold for any order within a batch of the collection order, whatever the search
// (one size per unit in every mode). A medium too small for an image ends the run.
iso_costs size_for_discs(const command_line_values& values, std::vector<SourceItem>& units,
                         const disc_contents& contents, run_capacity& capacity);
// With --iso, unit sizes and the usable capacity become what an ISO 9660 image takes and holds,
// for the search (as size_for_discs), with a warning when some file needs ISO level 3. Returns
// the costs for settle_disc_sizes (empty without --iso).
iso_costs plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                          const disc_contents& contents, run_capacity& capacity);
// With --iso, after the search: the fill that pays each shared directory once on every medium
// that needs it and keeps units of one place on different media, over the search's order (for
// the global search also over the batch search's, taken where it needs fewer media). Unit sizes
// become what each adds to its medium and capacities the whole image space, so the layout's
// free space is each image's; a unit no empty medium holds ends the run as the oversize check
// does. The global search's bound is kept as the written plan bears it out: "proven" only when
// the plan has as many media as the bound.
void settle_disc_sizes(const command_line_values& values, packed_units& packed,
                       std::vector<SourceItem>& units, const disc_contents& contents,
                       const iso_costs& costs, run_capacity& capacity, layout_bound& bound);
// With --iso: fills capacity.spaces from the exact image sizes of every medium of the settled
// layout, built at ISO level 3 for every medium when some unit needs it (as the warning asks).
void measure_exact_images(const command_line_values& values, const packed_units& packed,
                          const std::vector<SourceItem>& units, const disc_contents& contents,
                          const iso_costs& costs, run_capacity& capacity);
