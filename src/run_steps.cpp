// Sizes, folder validation, collection, the unit checks, packing and the layout output of a run.
#include "run_steps.hpp"

#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>

#include "cli/media_size.hpp"
#include "global/global_pack.hpp"
#include "iso/disc_fill.hpp"
#include "iso/exact_image.hpp"
#include "iso/iso_size.hpp"
#include "iso/path_list.hpp"
#include "report/file_replacement.hpp"
#include "report/json_layout.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "scan/unit_list.hpp"
#include "scan/walk_progress.hpp"
#include "text/progress_line.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// The sizes are printed into a string, so the same listing can follow the invalid-size error or
// answer the "?" query. The error console's locale formats the numbers in both cases.
std::wstring size_listing() {
    std::wostringstream listing;
    listing.imbue(console_err().getloc());
    print_media_sizes(listing);
    return listing.str();
}

// The parser's result of 0 is the sign of a bad text, so a size of zero bytes is refused as well
// and every returned value is at least 1.
std::uint64_t read_size_text(const std::string& text) {
    const std::uint64_t bytes = parse_media_size(decode_utf8(text));
    if (bytes == 0) {
        end_run(1, console_stream::err,
                L"Error: Invalid size. Valid sizes are:\n" + size_listing());
    }
    return bytes;
}

// The filesystem calls used here throw on errors such as a denied parent folder. Such a throw,
// like a path that cannot be converted, counts as "not a folder", and validate_folders then names
// the entry.
bool is_existing_folder(const std::string& entry) {
    try {
        const fs::path path = folder_path(decode_utf8(entry));
        return fs::exists(path) && fs::is_directory(path);
    } catch (const std::bad_alloc&) {
        // Running out of memory says nothing about the path, so it must not be reported as an
        // illegal one.
        throw;
    } catch (...) {
        return false;
    }
}

// Reads errno as it stands at the call, so it has to be called before another library call can
// overwrite the failure's code.
std::wstring system_reason() {
    return decode_utf8(std::strerror(errno));
}

// What an image on each medium leaves for the units: the medium less the image's fixed parts.
media_capacity image_capacity(const media_capacity& media) {
    return {iso_capacity(media.first), iso_capacity(media.others)};
}

// Disc-true sizes for units and the usable capacity (--iso), without the warning
// plan_disc_sizes adds.
iso_costs size_for_discs(const command_line_values& values, std::vector<SourceItem>& units,
                         const disc_contents& contents, run_capacity& capacity) {
    // The costs are measured before the branches below replace the units' sizes. costs.estimate
    // runs parallel to units, one entry per unit.
    iso_costs costs = measure_iso_costs(units, contents);
    if (values.global) {
        // The global search packs on each unit's share of its shared directories; the fill
        // after it pays each of them once on every medium that needs it.
        for (std::size_t u = 0; u < units.size(); ++u) units[u].size = costs.estimate[u];
        capacity.usable = image_capacity(capacity.media);
    } else {
        // The sizing has to come first, because the usable capacities are worked out from what it
        // returns.
        const iso_sizing sizing = apply_iso_sizes(units, contents, iso_placement::batched);
        capacity.usable = {iso_capacity(capacity.media.first, sizing),
                           iso_capacity(capacity.media.others, sizing)};
    }
    // Zero means the image's own parts leave nothing for units on the later media, so no search is
    // worth starting.
    if (capacity.usable.others == 0) fail_run(L"Media size too small for an ISO 9660 image");
    return costs;
}

// One "File too big for media: SIZE<TAB>PATH" line per unit larger than capacity.
std::wstring oversize_report(const std::vector<SourceItem>& units, std::uint64_t capacity) {
    // An empty result is the callers' sign that everything fits. The comparison is strict: with a
    // capacity of 700, a unit of 700 gets no line and one of 701 does.
    std::wstring report;
    for (const SourceItem& unit : units) {
        if (unit.size > capacity) {
            report += (boost::wformat(L"File too big for media: %d\t%s") % unit.size %
                       decode_utf8(unit.path))
                          .str() +
                      L"\n";
        }
    }
    return report;
}

// Global search lines ("lower bound: N media", "layout: N media, ...") as the status line.
std::function<void(const std::wstring&)> search_status(double limit_seconds) {
    // The clock starts when search_status is called, not at the first line from the search.
    struct status {
        std::uint64_t media = 0, lower = 0;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    };
    // A std::function is copied along with its lambda, and pack_globally keeps one copy for
    // progress and another inside clock_tick. The shared pointer makes all copies update and show
    // the same figures and start time.
    auto shared = std::make_shared<status>();
    return [shared, limit_seconds](const std::wstring& line) {
        // The conversion stops at the first character that is not a digit, so "layout: 12 media,
        // ..." gives 12.
        const auto number_after = [&](const std::wstring& prefix) {
            return std::wcstoull(line.c_str() + prefix.size(), nullptr, 10);
        };
        // rfind with position 0 tests whether the line starts with the prefix. A line with neither
        // prefix changes no figure but still redraws once a figure is known.
        if (line.rfind(L"lower bound: ", 0) == 0) shared->lower = number_after(L"lower bound: ");
        if (line.rfind(L"layout: ", 0) == 0) shared->media = number_after(L"layout: ");
        // A redraw of the time alone waits until the search has a figure to show.
        if (line.empty() && shared->lower == 0 && shared->media == 0) return;
        const std::chrono::duration<double> used = std::chrono::steady_clock::now() - shared->start;
        report_progress(
            search_progress_text(shared->media, shared->lower, used.count(), limit_seconds));
    };
}

}  // namespace

void check_standard_output() {
    int error = 0;
    // The failure's code comes back through error, so the message does not depend on what errno
    // holds by now.
    if (!standard_output_written(error)) {
        fail_run(L"cannot write to standard output: " + decode_utf8(std::strerror(error)));
    }
}

// Has to run before read_media_capacity, which would take the "?" for a size to parse.
void answer_size_query(const command_line_values& values) {
    if (values.media_free == "?" || values.first_medium_free == "?") {
        end_run(0, console_stream::out, L"Options for media size:\n" + size_listing());
    }
}

run_capacity read_media_capacity(const command_line_values& values) {
    if (values.media_free.empty()) fail_run(L"Media size must be specified");
    run_capacity capacity;
    capacity.media.others = read_size_text(values.media_free);
    // Without a size of its own the first medium is like the others, so later steps need no
    // special case for it.
    capacity.media.first = values.first_medium_free.empty()
                               ? capacity.media.others
                               : read_size_text(values.first_medium_free);
    // Without --iso nothing in these steps changes usable again, so it stays equal to media.
    capacity.usable = capacity.media;
    return capacity;
}

void validate_folders(const command_line_values& values) {
    // The list holds pointers, so the two vectors are walked in place and not copied.
    for (const auto* list : {&values.folders, &values.rfolders}) {
        for (const std::string& entry : *list) {
            if (!is_existing_folder(entry)) {
                end_run(1, console_stream::err,
                        L"Error: Illegal path: \n" + decode_utf8(entry) + L"\n");
            }
        }
    }
}

// The order built here is the collection order: a unit's position in this vector is the number by
// which the packing and layout steps refer to it. Units must therefore not be moved or removed
// once they are packed.
std::vector<SourceItem> collect_units(const command_line_values& values) {
    std::vector<SourceItem> units;
    const progress_phase phase;
    for (const std::string& entry : values.folders) {
        show_walk_progress(entry);
        add_folder(units, folder_path(decode_utf8(entry)), values.walk, values.depth);
    }
    for (const std::string& entry : values.rfolders) {
        show_walk_progress(entry);
        add_recursive_folder(units, folder_path(decode_utf8(entry)), values.walk);
    }
    if (!values.list.empty()) {
        std::vector<SourceItem> listed = read_unit_list(decode_utf8(values.list));
        // The listed units are moved, not copied, since listed is dropped right after.
        units.insert(units.end(), std::make_move_iterator(listed.begin()),
                     std::make_move_iterator(listed.end()));
    }
    return units;
}

disc_contents collect_units(const command_line_values& values, std::vector<SourceItem>& units) {
    // Neither the image sizes nor the path lists are wanted, so the plain walk is enough and the
    // contents stay empty. leave_out_oversize checks for that before it trims them.
    if (!values.iso && values.path_lists.empty()) {
        units = collect_units(values);
        return disc_contents{};
    }
    return collect_disc_units(values, units);
}

iso_costs plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                          const disc_contents& contents, run_capacity& capacity) {
    if (!values.iso) return iso_costs{};
    iso_costs costs = size_for_discs(values, units, contents, capacity);
    // The warning is given here and not in size_for_discs, which leave_out_oversize may run
    // several times on trial copies; this way it appears once for the units that stay.
    if (costs.needs_level_3) {
        console_err() << L"Warning: files of 4 GiB or more need images built with -iso-level 3"
                      << std::endl;
    }
    return costs;
}

void settle_disc_sizes(const command_line_values& values, packed_units& packed,
                       std::vector<SourceItem>& units, run_capacity& capacity,
                       const iso_costs& costs) {
    if (!values.iso) return;
    // Starts again from the whole media rather than from capacity.usable, which may still have
    // directories held back. The fill charges those directories itself.
    const media_capacity image = image_capacity(capacity.media);
    // Entry 0 is the search's own order; best and the test on it further down rely on that.
    std::vector<std::vector<std::uint64_t>> orders{packed.unit_numbers};
    if (values.global) {
        // The collection order keeps each folder's units together: a candidate the search's
        // order must beat once shared directories are paid per medium.
        orders.emplace_back(units.size());
        for (std::uint64_t u = 0; u < units.size(); ++u) orders.back()[u] = u;
    }
    std::size_t best = 0;
    std::vector<disc_fill> fills;
    for (std::size_t k = 0; k < orders.size(); ++k) {
        fills.push_back(fill_discs(orders[k], costs, image));
        // The strict comparison keeps the search's order on a tie. If it needs 5 media and the
        // collection order also 5, best stays 0; with 4 for the collection order, best becomes 1.
        if (fills[k].media < fills[best].media) best = k;
    }
    const disc_fill& fill = fills[best];
    // too_big is a unit's number. A value not below the unit count means that every unit found a
    // place.
    if (fill.too_big < units.size()) {
        end_run(1, console_stream::err,
                (boost::wformat(L"File too big for media: %d\t%s") % fill.sizes[fill.too_big] %
                 decode_utf8(units[fill.too_big].path))
                        .str() +
                    L"\nAborting\n");
    }
    // The sizes are replaced before the words are rebuilt below, because make_packed_file and the
    // new largest read them from units.
    for (std::size_t u = 0; u < units.size(); ++u) units[u].size = fill.sizes[u];
    // When the search's order wins, packed already has the right order and is left alone.
    // Otherwise words, unit numbers and largest are rebuilt together so that they stay in step.
    if (best != 0) {
        packed_units ordered;
        for (const std::uint64_t u : orders[best]) {
            ordered.words.push_back(make_packed_file(u, units[u].size));
            ordered.unit_numbers.push_back(u);
            if (units[u].size > ordered.largest) ordered.largest = units[u].size;
        }
        packed = std::move(ordered);
    }
    // The sizes now include the directories a unit brings to its medium, so the capacity beside
    // them must be the full image space, or those directories would be counted twice.
    capacity.usable = image;
}

// Must follow settle_disc_sizes: the replay puts units on media from the settled order, sizes and
// usable capacity, and would otherwise measure other discs than the layout shows.
void measure_exact_images(const command_line_values& values, const packed_units& packed,
                          const std::vector<SourceItem>& units, const disc_contents& contents,
                          const iso_costs& costs, run_capacity& capacity) {
    if (!values.iso) return;
    const bool utf8 = names_in_utf8();
    const std::vector<medium_layout> media =
        replay_layout(packed.unit_numbers, units, capacity.usable);
    // The entries are added in medium order, one per medium, so spaces[m] belongs to medium m. Old
    // entries would shift that.
    capacity.spaces.clear();
    for (std::size_t m = 0; m < media.size(); ++m) {
        // No image is built for a medium without units, so its figures come from the usable
        // capacity and the replay, not from the exact model.
        if (media[m].units.empty()) {
            capacity.spaces.push_back({capacity.usable.of(m), media[m].free});
            continue;
        }
        const std::uint64_t medium = capacity.media.of(m);
        const std::uint64_t image =
            exact_image_bytes(medium_tree(contents, media[m].units), utf8, costs.needs_level_3);
        // The fill's bounds keep every image within its medium; a larger figure would be a
        // fault of the exact model, and the layout then shows no free space at all.
        capacity.spaces.push_back({medium, medium - std::min(image, medium)});
    }
}

void list_units(const std::vector<SourceItem>& units) {
    std::wostream& out = console_out();
    for (const SourceItem& unit : units) {
        out << decode_utf8(unit.path) << L'\t' << unit.size << std::endl;
    }
    check_standard_output();
}

void check_oversize(const std::vector<SourceItem>& units, const packed_units& packed,
                    const media_capacity& capacity) {
    // Units are judged by the capacity of the later media. One too big for a smaller first medium
    // can still go on a later one, while one that fits just a larger first medium is reported.
    if (packed.largest <= capacity.others) return;
    const std::wstring report = oversize_report(units, capacity.others);
    // The report reads the sizes from units, not from the packed words; if none of those is over
    // the limit, the run goes on.
    if (!report.empty()) end_run(1, console_stream::err, report + L"Aborting\n");
}

std::size_t leave_out_oversize(const command_line_values& values, std::vector<SourceItem>& units,
                               disc_contents& contents, const run_capacity& capacity) {
    if (!values.skip_too_big) return 0;
    std::size_t left_out = 0;
    // Leaving a unit out can change what the others are charged for shared folders, so with --iso
    // the rest is judged again. The loop ends because a report that is not empty means at least
    // one unit goes in that pass.
    for (;;) {
        // With --iso the check runs on a sized copy: plan_disc_sizes sizes the units that stay.
        std::vector<SourceItem> sized;
        // The trial sizing writes to this copy, so the caller's capacity is still untouched when
        // plan_disc_sizes runs.
        run_capacity sized_capacity = capacity;
        if (values.iso) {
            sized = units;
            size_for_discs(values, sized, contents, sized_capacity);
        }
        // Both choices are existing vectors of the same type, so this is a reference without a
        // copy. Without --iso judged is units itself, which the compaction below has to allow for.
        const std::vector<SourceItem>& judged = values.iso ? sized : units;
        const std::uint64_t largest_fit = sized_capacity.usable.others;
        const std::wstring report = oversize_report(judged, largest_fit);
        if (report.empty()) break;
        console_err() << report << std::flush;
        std::size_t kept = 0;
        std::vector<bool> keep(units.size(), false);
        for (std::size_t i = 0; i < units.size(); ++i) {
            // The same test as in oversize_report, so exactly the reported units go.
            if (judged[i].size > largest_fit) continue;
            keep[i] = true;
            // Units that stay move down in order. With sizes 3, 9, 4 and a limit of 5, the third
            // moves to slot 1 and kept ends at 2. Since kept never passes i, the slots overwritten
            // have been judged already, even when judged is units. The test avoids moving a unit
            // onto itself.
            if (kept != i) units[kept] = std::move(units[i]);
            ++kept;
        }
        // keep has one entry for each unit before this pass, so the contents are trimmed with the
        // same numbering and stay matched to the units.
        if (!contents.unit_node.empty()) keep_units(contents, keep);
        left_out += units.size() - kept;
        units.resize(kept);
        // Plain sizes do not depend on which other units are there, so one pass settles it.
        if (!values.iso) break;
    }
    return left_out;
}

packed_units pack_units(const std::vector<SourceItem>& units) {
    packed_units packed;
    // Both arrays get one entry per unit, so reserving the count up front avoids regrowth while
    // they fill.
    packed.words.reserve(units.size());
    packed.unit_numbers.reserve(units.size());
    for (std::uint64_t i = 0; i < units.size(); ++i) {
        // From unit 256 on the index field wraps; the unit number beside the word stays exact.
        const std::uint64_t size = units[i].size;
        packed.words.push_back(make_packed_file(i, size));
        packed.unit_numbers.push_back(i);
        if (size > packed.largest) packed.largest = size;
    }
    return packed;
}

void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_capacity& capacity) {
    std::wostream& out = console_out();
    // The heading is flushed before write_layout goes straight to the console's buffer, so the two
    // arrive in order.
    out << L"\nUnoptimized ordering\n" << std::endl;
    write_layout(console_out_buf(), packed.unit_numbers, units, capacity);
    out << L"\n" << std::endl;
    check_standard_output();
}

// Expects packed in collection order, as pack_units leaves it: the sizes handed to the search are
// indexed by unit, and the positions it returns are then used to index packed.
layout_bound pack_globally(const command_line_values& values, packed_units& packed,
                           const std::vector<SourceItem>& units, const media_capacity& capacity) {
    std::vector<std::uint64_t> unit_sizes;
    unit_sizes.reserve(units.size());
    for (const SourceItem& unit : units) unit_sizes.push_back(unit.size);
    // Stays empty when the run is neither verbose nor showing a progress line, so the search is
    // handed a function without a target.
    std::function<void(const std::wstring&)> progress;
    if (values.verbose)
        progress = [](const std::wstring& line) { console_out() << line << std::endl; };
    std::function<void()> clock_tick;
    // Verbose runs print the search's lines to standard output instead, so the status line and its
    // clock are set up just for the others.
    if (!values.verbose && progress_line_on()) {
        progress = search_status(values.time_limit);
        // Between better layouts the line still shows the time going on: an empty line changes
        // no figure and only redraws.
        clock_tick = [progress] {
            if (progress_due()) progress(L"");
        };
    }
    const progress_phase phase;
    const global_pack_result result =
        global_pack(unit_sizes, capacity, values.time_limit, progress, clock_tick);
    if (values.verbose && result.media_optimal)
        console_out() << L"media count proven by " << media_bound_name(result.bound_by)
                      << std::endl;
    packed_units ordered;
    ordered.largest = packed.largest;
    // order lists positions in packed. With unit numbers 0, 1, 2 and an order of 2, 0, 1 the new
    // unit numbers are 2, 0, 1, and each word moves with its number.
    for (const std::size_t position : result.order) {
        ordered.words.push_back(packed.words[position]);
        ordered.unit_numbers.push_back(packed.unit_numbers[position]);
    }
    packed = std::move(ordered);
    if (values.verbose) check_standard_output();
    return layout_bound{result.lower_bound, true, result.media_optimal};
}

void write_final_layout(const command_line_values& values, const packed_units& packed,
                        const std::vector<SourceItem>& units, const run_capacity& capacity,
                        const layout_bound& bound) {
    const std::wstring output = decode_utf8(values.output);
    const bool text = values.format == "text";
    // The JSON document is UTF-8 bytes already: it goes to the stream's buffer as it is.
    const auto write_in_format = [&](std::wostream& out, utf8_file_buf& bytes) {
        if (text) {
            // The text form also gets the bound on the media count; the JSON form below is written
            // without it.
            write_text_layout(out, packed.unit_numbers, units, capacity.usable, bound,
                              capacity.spaces);
        } else {
            write_layout(bytes, packed.unit_numbers, units, capacity.usable, capacity.spaces);
        }
    };
    if (output.empty()) {
        std::wostream& out = console_out();
        if (values.verbose) {
            out << (values.keep_order ? L"\nUnoptimized ordering\n" : L"\nOptimized ordering\n")
                << std::endl;
        }
        write_in_format(out, console_out_buf());
        // The JSON document ends at its bracket; on the console an empty line follows it.
        if (text) {
            out << std::flush;
        } else {
            out << L"\n" << std::endl;
        }
        // Checked after the flush in either branch, so output still held back until then counts
        // too.
        if (!out.good())
            fail_run(L"cannot write the layout to standard output: " + system_reason());
        return;
    }
    // Written beside the old file and renamed over it: a failure leaves the old one whole.
    file_replacement file = open_replacement(values.output);
    if (file.file == nullptr) {
        end_run(1, console_stream::out,
                (text ? L"Couldn't open file for text output: "
                      : L"Couldn't open file for JSON output: ") +
                    output + L"\n");
    }
    // The buffer is declared before the stream that writes through it, so it outlives the stream
    // when the function returns.
    utf8_file_buf buffer(file.file);
    std::wostream out(&buffer);
    out.imbue(std::locale());
    write_in_format(out, buffer);
    // Flushed before the result is judged, since a full disk may show up only when the held bytes
    // are written.
    out.flush();
    const bool written = out.good() && !buffer.failed();
    // Called after a failed write as well, with written false, so that the replacement is closed
    // off in both cases and the old file is not exchanged for a partial one.
    if (!finish_replacement(file, written)) {
        fail_run(L"cannot write the layout to '" + output + L"': " + system_reason());
    }
}

std::vector<path_list_file> plan_medium_path_lists(const command_line_values& values,
                                                   const packed_units& packed,
                                                   const std::vector<SourceItem>& units,
                                                   const media_capacity& capacity,
                                                   const disc_contents& contents) {
    if (values.path_lists.empty()) return {};
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    // The replay must get the same order, sizes and capacity as the written layout, or the lists
    // would name other units per medium than the layout does.
    std::vector<path_list_file> lists =
        make_path_lists(replay_layout(packed.unit_numbers, units, capacity), units, contents, base);
    // Run while planning, so a folder that cannot take the lists stops the run before any list is
    // written.
    prepare_path_list_folder(folder_path(decode_utf8(values.path_lists)), lists);
    return lists;
}

void write_medium_path_lists(const command_line_values& values,
                             const std::vector<path_list_file>& lists) {
    // The same condition under which planning returned no lists; without it an empty folder name
    // would be passed on.
    if (values.path_lists.empty()) return;
    write_path_lists(folder_path(decode_utf8(values.path_lists)), lists);
}
