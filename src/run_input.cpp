// The size texts parsed once, the folders checked, the units collected and packed into words.
#include "run_input.hpp"

#include <algorithm>
#include <boost/filesystem.hpp>
#include <iterator>
#include <new>
#include <sstream>

#include "base/usable_cores.hpp"
#include "cli/media_size.hpp"
#include "report/ordered_pieces.hpp"
#include "run_disc_sizes.hpp"
#include "run_exit.hpp"
#include "run_output.hpp"
#include "scan/contents_scan.hpp"
#include "scan/source_scan.hpp"
#include "scan/unit_list.hpp"
#include "scan/walk_progress.hpp"
#include "text/progress_line.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// The units a piece of the -v listing holds, and the workers that make pieces side by side at
// most, as for the layouts.
constexpr std::size_t listed_piece_units = 512;
constexpr unsigned most_listing_workers = 8;

std::wstring size_listing() {
    std::wostringstream listing;
    listing.imbue(console_err().getloc());
    print_media_sizes(listing);
    return listing.str();
}

std::uint64_t read_size_text(const std::string& text) {
    const std::uint64_t bytes = parse_media_size(decode_utf8(text));
    if (bytes == 0) {
        end_run(1, console_stream::err,
                L"Error: Invalid size. Valid sizes are:\n" + size_listing());
    }
    return bytes;
}

bool is_existing_folder(const std::string& entry) {
    try {
        const fs::path path = folder_path(decode_utf8(entry));
        return fs::exists(path) && fs::is_directory(path);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}

// With --iso: adds the folder units that their bytes let through but that take more than a
// medium on the disc to split.folders; whether there was one.
bool split_too_big_on_discs(const command_line_values& values, const std::vector<SourceItem>& units,
                            const disc_contents& contents, const run_capacity& capacity,
                            unit_split& split) {
    std::vector<SourceItem> sized = units;
    run_capacity sized_capacity = capacity;
    size_for_discs(values, sized, contents, sized_capacity);
    bool added = false;
    for (std::size_t u = 0; u < contents.listed_start; ++u) {
        if (sized[u].size <= sized_capacity.usable.others) continue;
        if (!contents.nodes[contents.unit_node[u]].is_folder) continue;
        added = split.folders.insert(units[u].path.str()).second || added;
    }
    return added;
}

}  // namespace

void answer_size_query(const command_line_values& values) {
    if (values.media_free == "?" || values.first_medium_free == "?") {
        end_run(0, console_stream::out, L"Options for media size:\n" + size_listing());
    }
}

run_capacity read_media_capacity(const command_line_values& values) {
    if (values.media_free.empty()) fail_run(L"Media size must be specified");
    run_capacity capacity;
    capacity.media.others = read_size_text(values.media_free);
    capacity.media.first = values.first_medium_free.empty()
                               ? capacity.media.others
                               : read_size_text(values.first_medium_free);
    capacity.usable = capacity.media;
    return capacity;
}

void validate_folders(const command_line_values& values) {
    for (const auto* list : {&values.folders, &values.rfolders}) {
        for (const std::string& entry : *list) {
            if (!is_existing_folder(entry)) {
                end_run(1, console_stream::err,
                        L"Error: Illegal path: \n" + readable_path(entry) + L"\n");
            }
        }
    }
}

std::vector<SourceItem> collect_units(const command_line_values& values, unit_split* split,
                                      unit_files* files, unit_sink* sink) {
    std::vector<SourceItem> units;
    const progress_phase phase;
    for (std::size_t k = 0; k < values.folders.size(); ++k) {
        show_walk_progress(values.folders[k]);
        add_folder(units, folder_path(decode_utf8(values.folders[k])), values.walk,
                   depth_of_folder(values, k), split, files, sink);
    }
    for (const std::string& entry : values.rfolders) {
        show_walk_progress(entry);
        add_recursive_folder(units, folder_path(decode_utf8(entry)), values.walk, files, sink);
    }
    if (files != nullptr) files->listed_start = units.size();
    if (!values.list.empty()) {
        std::vector<SourceItem> listed = read_unit_list(decode_utf8(values.list));
        // Nothing on disk is read for a listed unit: it is one file of its listed size.
        if (files != nullptr) {
            for (const SourceItem& unit : listed) {
                record_listed_unit(*files, unit.size, unknown_time, false);
            }
        }
        if (sink != nullptr) {
            for (const SourceItem& unit : listed) sink->unit_ready(unit.size);
        }
        units.insert(units.end(), std::make_move_iterator(listed.begin()),
                     std::make_move_iterator(listed.end()));
    }
    return units;
}

disc_contents collect_units(const command_line_values& values, const run_capacity& capacity,
                            std::vector<SourceItem>& units, unit_split& split, unit_files* files,
                            const set_reserve& reserve, unit_sink* sink) {
    unit_split* const splitting = values.split_big ? &split : nullptr;
    split.limit = capacity.media.others;
    for (;;) {
        units.clear();
        split.split.clear();
        if (files != nullptr) *files = unit_files{};
        disc_contents contents;
        if (!values.iso && values.path_lists.empty()) {
            units = collect_units(values, splitting, files, sink);
        } else {
            contents = collect_disc_units(values, units, splitting, files);
        }
        if (splitting == nullptr) return contents;
        // The walks noted every folder too large by its bytes, so one more walk splits them all.
        if (split.take_found()) continue;
        if (!values.iso) return contents;
        run_capacity reserved = capacity;
        if (reserve) reserve(units, reserved);
        if (!split_too_big_on_discs(values, units, contents, reserved, split)) return contents;
    }
}

void list_units(const std::vector<SourceItem>& units, const std::vector<split_folder>& split) {
    // UTF-8 lines made in pieces on up to eight cores and written in order, in place of a stream
    // and a flush per line. The path is shown as the text layout shows it; the size is grouped as
    // the console's locale has it.
    const number_style style(console_out().getloc());
    const std::size_t pieces = (units.size() + listed_piece_units - 1) / listed_piece_units;
    const unsigned cores = usable_cores();
    const unsigned workers = pieces <= 1 ? 0
                                         : static_cast<unsigned>(std::min<std::size_t>(
                                               cores > 1 ? cores - 1 : 0, most_listing_workers));
    utf8_file_buf& out = console_out_buf();
    std::string text;
    for (const split_folder& folder : split) {
        text += "Split folder: ";
        append_readable_path(text, folder.path);
        text += '\t';
        append_grouped_number(text, folder.size, style);
        text += '\n';
    }
    out.write_bytes(text.data(), text.size());
    put_ordered_pieces(
        pieces, workers,
        [&](std::size_t piece, std::string& lines) {
            const std::size_t end = std::min(units.size(), (piece + 1) * listed_piece_units);
            for (std::size_t u = piece * listed_piece_units; u < end; ++u) {
                append_readable_path(lines, units[u].path);
                lines += '\t';
                append_grouped_number(lines, units[u].size, style);
                lines += '\n';
            }
        },
        [&](const std::string& lines) { return out.write_bytes(lines.data(), lines.size()); });
    check_standard_output();
}
