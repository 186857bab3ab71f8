// The run's search: the order of the packed units, globally or batch by batch on a device.
#pragma once

#include <memory>
#include <vector>

#include "base/media_capacity.hpp"
#include "cli/command_line.hpp"
#include "fit/streamed_fit.hpp"
#include "report/text_layout.hpp"
#include "run_state.hpp"
#include "scan/source_item.hpp"

// The batch search fed as the units are collected (streamed_fit), where its outcome can stand
// for the search after the walk: no global search, no ISO sizes or path lists, no --split_big,
// more than one core; null otherwise. With --keep_order it packs only; with -v it keeps each
// batch's improvements for the lines.
std::unique_ptr<streamed_fit> start_streamed_search(const command_line_values& values,
                                                    const run_capacity& capacity);
// The packed units: stream's, where it was given exactly units and searched for the capacity the
// search has now; else pack_units(units).
packed_units pack_units(const std::vector<SourceItem>& units, std::unique_ptr<streamed_fit> stream,
                        const media_capacity& capacity);
// The search that reorders the packed units: global, or batch by batch on the chosen device, with
// the verbose lines and the "Runtime: " line; on the CPU device, words the stream searched
// already stay as they are. Returns false when the device cannot be used (its
// setup wrote the line). The global search sets bound for the text layout.
bool search_layout(const command_line_values& values, packed_units& packed,
                   const std::vector<SourceItem>& units, const media_capacity& capacity,
                   layout_bound& bound);
// The order the batch search gives the packed units on the CPU device, as the batch mode's run
// would on any device, without a line of output: the plan a global run must not fall behind.
std::vector<std::uint64_t> batch_search_order(const packed_units& packed,
                                              const media_capacity& capacity);
// Reorders the units for the fewest media over all of them at once (--global); gives the search's
// bound on the media count for the text layout. packed is as pack_units makes it from units: its
// words are made again in the new order.
layout_bound pack_globally(const command_line_values& values, packed_units& packed,
                           const std::vector<SourceItem>& units, const media_capacity& capacity);
