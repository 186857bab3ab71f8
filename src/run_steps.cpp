// Sizes, folder validation, collection, the unit checks, packing and the layout output of a run.
#include "run_steps.hpp"

#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "global/global_pack.hpp"
#include "iso/iso_size.hpp"
#include "iso/path_list.hpp"
#include "layout_report.hpp"
#include "media_layout.hpp"
#include "media_size.hpp"
#include "run_exit.hpp"
#include "source_scan.hpp"
#include "text.hpp"
#include "unit_list.hpp"

namespace fs = boost::filesystem;

namespace {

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
    } catch (...) {
        return false;
    }
}

std::wstring system_reason() {
    return decode_utf8(std::strerror(errno));
}

}  // namespace

void answer_size_query(const command_line_values& values) {
    if (values.media_free == "?" || values.first_medium_free == "?") {
        end_run(0, console_stream::out, L"Options for media size:\n" + size_listing());
    }
}

media_sizes read_media_sizes(const command_line_values& values) {
    if (values.media_free.empty()) fail_run(L"Media size must be specified");
    media_sizes sizes;
    sizes.media = read_size_text(values.media_free);
    sizes.first_medium =
        values.first_medium_free.empty() ? sizes.media : read_size_text(values.first_medium_free);
    return sizes;
}

void validate_folders(const command_line_values& values) {
    for (const auto* list : {&values.folders, &values.rfolders}) {
        for (const std::string& entry : *list) {
            if (!is_existing_folder(entry)) {
                end_run(1, console_stream::err,
                        L"Error: Illegal path: \n" + decode_utf8(entry) + L"\n");
            }
        }
    }
}

std::vector<SourceItem> collect_units(const command_line_values& values) {
    std::vector<SourceItem> units;
    for (const std::string& entry : values.folders) {
        add_folder(units, folder_path(decode_utf8(entry)));
    }
    for (const std::string& entry : values.rfolders) {
        add_recursive_folder(units, folder_path(decode_utf8(entry)));
    }
    if (!values.list.empty()) {
        std::vector<SourceItem> listed = read_unit_list(decode_utf8(values.list));
        units.insert(units.end(), listed.begin(), listed.end());
    }
    return units;
}

void plan_disc_sizes(const command_line_values& values, std::vector<SourceItem>& units,
                     media_sizes& sizes) {
    if (!values.iso) return;
    const iso_sizing sizing =
        apply_iso_sizes(units, values.global ? iso_placement::any_order : iso_placement::batched);
    sizes.first_medium = iso_capacity(sizes.first_medium, sizing);
    sizes.media = iso_capacity(sizes.media, sizing);
    if (sizes.media == 0) fail_run(L"Media size too small for an ISO 9660 image");
    if (sizing.needs_level_3) {
        console_err() << L"Warning: files of 4 GiB or more need images built with -iso-level 3"
                      << std::endl;
    }
}

void list_units(const std::vector<SourceItem>& units) {
    std::wostream& out = console_out();
    for (const SourceItem& unit : units) out << unit.path << L'\t' << unit.size << std::endl;
}

void check_oversize(const std::vector<SourceItem>& units, std::uint64_t media_size) {
    std::wstring report;
    for (const SourceItem& unit : units) {
        if (unit.size > media_size) {
            report +=
                (boost::wformat(L"File too big for media: %d\t%s") % unit.size % unit.path).str() +
                L"\n";
        }
    }
    if (!report.empty()) end_run(1, console_stream::err, report + L"Aborting\n");
}

packed_units pack_units(const std::vector<SourceItem>& units) {
    packed_units packed;
    packed.words.reserve(units.size());
    packed.unit_numbers.reserve(units.size());
    for (std::uint64_t i = 0; i < units.size(); ++i) {
        // From unit 256 on the index field wraps; the unit number beside the word stays exact.
        packed.words.push_back(make_packed_file(i, units[i].size));
        packed.unit_numbers.push_back(i);
    }
    return packed;
}

void write_unoptimized_layout(const packed_units& packed, const std::vector<SourceItem>& units,
                              const media_sizes& sizes) {
    std::wostream& out = console_out();
    out << L"\nUnoptimized ordering\n" << std::endl;
    write_layout(out, packed.unit_numbers, units, sizes.first_medium, sizes.media);
    out << L"\n" << std::endl;
}

void pack_globally(const command_line_values& values, packed_units& packed,
                   const std::vector<SourceItem>& units, const media_sizes& sizes) {
    std::vector<std::uint64_t> unit_sizes;
    unit_sizes.reserve(units.size());
    for (const SourceItem& unit : units) unit_sizes.push_back(unit.size);
    std::function<void(const std::wstring&)> progress;
    if (values.verbose)
        progress = [](const std::wstring& line) { console_out() << line << std::endl; };
    const global_pack_result result =
        global_pack(unit_sizes, sizes.first_medium, sizes.media, values.time_limit, progress);
    if (values.verbose && result.media_optimal)
        console_out() << L"media count proven by " << media_bound_name(result.bound_by)
                      << std::endl;
    packed_units ordered;
    for (const std::size_t position : result.order) {
        ordered.words.push_back(packed.words[position]);
        ordered.unit_numbers.push_back(packed.unit_numbers[position]);
    }
    packed = std::move(ordered);
}

void write_final_layout(const command_line_values& values, const packed_units& packed,
                        const std::vector<SourceItem>& units, const media_sizes& sizes) {
    const std::wstring output = decode_utf8(values.output);
    if (output.empty()) {
        std::wostream& out = console_out();
        if (values.verbose) out << L"\nOptimized ordering\n" << std::endl;
        write_layout(out, packed.unit_numbers, units, sizes.first_medium, sizes.media);
        out << L"\n" << std::endl;
        if (!out.good())
            fail_run(L"cannot write the layout to standard output: " + system_reason());
        return;
    }
    std::FILE* file = std::fopen(values.output.c_str(), "w");
    if (file == nullptr) {
        end_run(1, console_stream::out, L"Couldn't open file for JSON output: " + output + L"\n");
    }
    utf8_file_buf buffer(file);
    std::wostream out(&buffer);
    out.imbue(std::locale());
    write_layout(out, packed.unit_numbers, units, sizes.first_medium, sizes.media);
    out.flush();
    const bool written = out.good() && !buffer.failed();
    const int saved_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        errno = written ? errno : saved_errno;
        fail_run(L"cannot write the layout to '" + output + L"': " + system_reason());
    }
}

void write_medium_path_lists(const command_line_values& values, const packed_units& packed,
                             const std::vector<SourceItem>& units, const media_sizes& sizes) {
    if (values.path_lists.empty()) return;
    write_path_lists(folder_path(decode_utf8(values.path_lists)),
                     replay_layout(packed.unit_numbers, units, sizes.first_medium, sizes.media),
                     units);
}
