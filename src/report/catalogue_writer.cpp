// Writes the catalogue's JSON lines into one reused buffer, handed on in pieces.
#include "report/catalogue_writer.hpp"

#include <charconv>

#include "base/saturating_sum.hpp"
#include "text/json_text.hpp"
#include "text/utc_time.hpp"

namespace {

// Pieces of about this many bytes: a catalogue of a million files never sits in memory whole.
constexpr std::size_t piece_bytes = 1 << 16;

void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_time(std::string& out, std::int64_t seconds, utc_time_writer& times) {
    if (seconds == unknown_time) {
        out += "null";
        return;
    }
    out += '"';
    times.append(out, seconds);
    out += '"';
}

struct file_totals {
    std::uint64_t files = 0, bytes = 0;
};

file_totals totals_of(const unit_files& files) {
    file_totals totals;
    for (const unit_fact& unit : files.units) {
        if (unit.is_folder) continue;
        ++totals.files;
        totals.bytes = add_saturating(totals.bytes, unit.size);
    }
    for (const inside_file& file : files.inside) {
        ++totals.files;
        totals.bytes = add_saturating(totals.bytes, file.size);
    }
    return totals;
}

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

void append_record(std::string& out, std::size_t disc, const unit_file_view& file,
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

}  // namespace

std::uint64_t put_catalogue(const catalogue_sink& put, const catalogue_header& header,
                            const std::vector<SourceItem>& units, const unit_files& files,
                            const std::vector<std::size_t>& medium_of) {
    std::string text;
    text.reserve(piece_bytes + piece_bytes / 2);
    append_header(text, header, files);
    const std::vector<std::size_t> starts = inside_starts(files);
    std::string place;
    utc_time_writer times;
    std::uint64_t written = 0;
    for (std::size_t u = 0; u < units.size(); ++u) {
        const std::size_t disc = medium_of[u];
        for_each_unit_file(units, files, starts, u, place, [&](const unit_file_view& file) {
            append_record(text, disc, file, times);
        });
        if (text.size() >= piece_bytes) {
            if (!put(text)) return written;
            written += text.size();
            text.clear();
        }
    }
    if (put(text)) written += text.size();
    return written;
}

std::uint64_t catalogue_bytes(const catalogue_header& header, const std::vector<SourceItem>& units,
                              const unit_files& files, const std::vector<std::size_t>& medium_of) {
    return put_catalogue([](const std::string&) { return true; }, header, units, files, medium_of);
}
