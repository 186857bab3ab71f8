// Writes the catalogue's JSON lines, blocks of them made side by side and handed on in order.
#include "report/catalogue_writer.hpp"

#include <algorithm>
#include <charconv>

#include "base/saturating_sum.hpp"
#include "base/usable_cores.hpp"
#include "report/ordered_pieces.hpp"
#include "text/json_text.hpp"
#include "text/utc_time.hpp"

namespace {

// Units a block takes, and workers that make blocks side by side at most: the pieces made ahead
// hold some 5 MB of a million files' catalogue, which never sits in memory whole.
constexpr std::size_t block_units = 2048;
constexpr std::size_t most_workers = 8;

// The largest 64-bit value has 20 digits, so the buffer always suffices and the error code of
// to_chars needs no check. The digits carry no terminating zero, hence the append by range.
void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Appends a complete JSON value: the bare word null for an unknown time, otherwise the time as a
// quoted string. Callers add no quotes of their own.
void append_time(std::string& out, std::int64_t seconds, utc_time_writer& times) {
    if (seconds == unknown_time) {
        out += "null";
        return;
    }
    out += '"';
    times.append_time(out, seconds);
    out += '"';
}

struct file_totals {
    std::uint64_t files = 0, bytes = 0;
};

// A folder unit is not counted as a file itself; the entries of files.inside are counted in the
// second loop. The byte sum saturates instead of wrapping.
file_totals totals_of(const unit_files& files) {
    file_totals totals;
    for (std::size_t u = 0; u < files.units.size(); ++u) {
        if (files.folder_units[u]) continue;
        ++totals.files;
        totals.bytes = add_saturating(totals.bytes, files.units[u].size);
    }
    for (const inside_file& file : files.inside) {
        ++totals.files;
        totals.bytes = add_saturating(totals.bytes, file.size);
    }
    return totals;
}

// Everything goes on one line, with the line feed only at its end, since a reader of JSON Lines
// takes each line as one value. The totals need a pass over all files before the first record is
// made.
void append_header(std::string& out, const catalogue_header& header, const unit_files& files) {
    out += "{\"trevisk_catalogue\":";
    append_number(out, catalogue_format);
    out += ",\"set\":";
    append_json_string(out, header.set.name);
    out += ",\"created\":";
    utc_time_writer times;
    append_time(out, header.set.created, times);
    out += ",\"version\":";
    append_json_string(out, header.version);
    out += ",\"arguments\":[";
    for (std::size_t k = 0; k < header.arguments.size(); ++k) {
        if (k != 0) out += ',';
        append_json_string(out, header.arguments[k]);
    }
    out += "],\"working_folder\":";
    append_json_string(out, header.working_folder);
    out += ",\"media\":";
    append_number(out, header.media);
    out += ",\"capacity\":{\"first\":";
    append_number(out, header.capacity.first);
    out += ",\"others\":";
    append_number(out, header.capacity.others);
    out += header.iso ? "},\"iso\":true" : "},\"iso\":false";
    const file_totals totals = totals_of(files);
    out += ",\"files\":";
    append_number(out, totals.files);
    out += ",\"bytes\":";
    append_number(out, totals.bytes);
    out += ",\"disc_files\":";
    // An empty catalogue name alone decides this: the field becomes null and the index name is not
    // looked at.
    if (header.set.catalogue_name.empty()) {
        out += "null}\n";
        return;
    }
    out += "{\"catalogue\":";
    append_json_string(out, header.set.catalogue_name);
    out += ",\"index\":";
    append_json_string(out, header.set.index_name);
    out += "}}\n";
}

// Each record ends with its own line feed, so the pieces of neighbouring blocks join without a
// separator.
void append_record(std::string& out, disc_number disc, const unit_file_view& file,
                   utc_time_writer& times) {
    out += "{\"disc\":";
    append_number(out, disc);
    out += ",\"path\":";
    append_json_string(out, file.place);
    out += ",\"source\":";
    append_json_string(out, file.source);
    out += ",\"size\":";
    append_number(out, file.size);
    out += ",\"modified\":";
    append_time(out, file.modified, times);
    out += "}\n";
}

// The lines of units begin up to end.
void append_block(std::string& text, const std::vector<SourceItem>& units, const unit_files& files,
                  const std::vector<std::size_t>& starts, const std::vector<disc_number>& medium_of,
                  std::size_t begin, std::size_t end) {
    std::string place;
    // The scratch string and the time writer belong to this call, so blocks made at the same time
    // share neither.
    utc_time_writer times;
    for (std::size_t u = begin; u < end; ++u) {
        const disc_number disc = medium_of[u];
        for_each_unit_file(units, files, starts, u, place, [&](const unit_file_view& file) {
            append_record(text, disc, file, times);
        });
    }
}

}  // namespace

std::uint64_t put_catalogue(const catalogue_sink& put, const catalogue_header& header,
                            const std::vector<SourceItem>& units, const unit_files& files,
                            const std::vector<disc_number>& medium_of) {
    std::string text;
    append_header(text, header, files);
    // A refused header ends the run before any block is made, and counts as no bytes put.
    if (!put(text)) return 0;
    std::uint64_t written = text.size();
    // Computed once for all blocks; the workers only read it.
    const std::vector<std::size_t> starts = inside_starts(files);
    // The lines of a block of units depend on the block alone: blocks are made side by side and
    // put in their order.
    const std::size_t blocks = (units.size() + block_units - 1) / block_units;
    // One usable core is left out: 4 cores give 3 workers, 16 give the cap of 8, and a single core
    // gives 0. The test before the subtraction keeps an unsigned 0 from wrapping.
    const unsigned workers = static_cast<unsigned>(
        std::min<std::size_t>(usable_cores() > 1 ? usable_cores() - 1 : 0, most_workers));
    return written + put_ordered_pieces(
                         blocks, workers,
                         [&](std::size_t block, std::string& piece) {
                             // With 5000 units there are 3 blocks; the last begins at 4096 and is
                             // cut at 5000 instead of running to 6144.
                             const std::size_t begin = block * block_units;
                             append_block(piece, units, files, starts, medium_of, begin,
                                          std::min(units.size(), begin + block_units));
                         },
                         put);
}

std::uint64_t catalogue_bytes(const catalogue_header& header, const std::vector<SourceItem>& units,
                              const unit_files& files, const std::vector<disc_number>& medium_of) {
    // The sink accepts every piece, so the whole text is made once and its size added up. Going
    // through the same code as the real writing keeps the count equal to the bytes put for the
    // same arguments.
    return put_catalogue([](const std::string&) { return true; }, header, units, files, medium_of);
}
