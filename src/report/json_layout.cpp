// Writes the per-medium layout as pretty-printed JSON text.
#include "report/json_layout.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>

#include "report/media_layout.hpp"
#include "text/json_text.hpp"

namespace {

// The document is handed on in pieces of about this many bytes: a large layout never sits in
// memory whole, and one buffer serves every piece.
constexpr std::size_t piece_bytes = 1 << 16;

// How many units ahead the writer asks for a path's bytes.
constexpr std::size_t prefetch_distance = 8;

// Takes a piece of the document; a piece ends after a whole path, so never inside a UTF-8
// sequence. False stops the writing.
using piece_sink = std::function<bool(const std::string&)>;

void append_number(std::string& text, std::uint64_t value) {
    char digits[24];
    // std::to_chars never groups digits, whatever the locale.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, end.ptr);
}

void open_medium(std::string& text, std::uint64_t index) {
    // Media after the first follow the one before with a comma.
    text += index == 1 ? "    {\n        \"index\" : " : ",\n    {\n        \"index\" : ";
    append_number(text, index);
    text += ",\n        \"files\" : [\n";
}

void close_medium(std::string& text, bool has_files, std::uint64_t free) {
    text += has_files ? "\n        ],\n        \"free\" : " : "        ],\n        \"free\" : ";
    append_number(text, free);
    text += "\n    }";
}

// One pass over the order: the media of replay_spans (a unit that does not fit the open medium
// opens the next, or a settled layout's media) and the document together, so the writer reads
// each unit once.
void put_layout(const piece_sink& put, const std::vector<std::uint64_t>& order,
                const std::vector<SourceItem>& units, const media_capacity& capacity,
                const std::vector<medium_space>& spaces) {
    // A medium's free space as the layout gives it: measured apart when spaces has it.
    const auto shown_free = [&spaces](std::uint64_t medium, std::uint64_t free) {
        return medium - 1 < spaces.size() ? spaces[medium - 1].free : free;
    };
    check_unit_numbers(order, units);
    std::string text = "[\n";
    text.reserve(piece_bytes + piece_bytes / 2);
    std::uint64_t medium = 0;
    std::uint64_t free = capacity.first;
    bool has_files = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        // Each unit and its path are blocks of their own, rarely in the cache by now: ask for the
        // unit two distances ahead and for the path of the one a distance ahead, whose unit is in.
        if (k + 2 * prefetch_distance < order.size()) {
            __builtin_prefetch(&units[order[k + 2 * prefetch_distance]]);
        }
        if (k + prefetch_distance < order.size()) {
            __builtin_prefetch(units[order[k + prefetch_distance]].path.data());
        }
        const SourceItem& unit = units[order[k]];
        if (medium == 0) open_medium(text, ++medium);
        // A settled layout's media end where the next one begins; else where a unit does not fit.
        while (spaces.empty() ? unit.size > free
                              : medium < spaces.size() && spaces[medium].begin == k) {
            close_medium(text, has_files, shown_free(medium, free));
            open_medium(text, ++medium);
            free = capacity.others;
            has_files = false;
        }
        free -= std::min(free, unit.size);
        text += has_files ? ",\n            " : "            ";
        has_files = true;
        append_json_string(text, unit.path);
        if (text.size() >= piece_bytes) {
            if (!put(text)) return;
            text.clear();
        }
    }
    if (medium != 0) {
        close_medium(text, has_files, shown_free(medium, free));
        text += '\n';
    }
    text += ']';
    put(text);
}

}  // namespace

void write_layout(utf8_file_buf& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const media_capacity& capacity,
                  const std::vector<medium_space>& spaces) {
    const piece_sink put = [&out](const std::string& piece) {
        return out.write_bytes(piece.data(), piece.size());
    };
    put_layout(put, order, units, capacity, spaces);
}

void write_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const media_capacity& capacity,
                  const std::vector<medium_space>& spaces) {
    std::wstring wide;  // one piece decoded; reused from piece to piece
    const piece_sink put = [&out, &wide](const std::string& piece) {
        wide.clear();
        append_decoded_utf8(wide, piece);
        out.write(wide.data(), static_cast<std::streamsize>(wide.size()));
        return true;
    };
    put_layout(put, order, units, capacity, spaces);
}
