// Writes the per-medium layout as pretty-printed JSON text.
#include "report/json_layout.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>

#include "base/usable_cores.hpp"
#include "report/media_layout.hpp"
#include "report/ordered_pieces.hpp"
#include "text/json_text.hpp"

namespace {

// The units a piece of the document holds, and the workers that make pieces side by side at most:
// the pieces made ahead hold some 0.5 MB of a layout, which never sits in memory whole (larger
// pieces showed in the peak memory of 400,000 units).
constexpr std::size_t piece_units = 512;
constexpr std::size_t most_workers = 8;
// How many units ahead the writer asks for a path's bytes.
constexpr std::size_t prefetch_distance = 8;
// How many units ahead the pass that finds the media asks for a unit's size.
constexpr std::size_t size_prefetch_distance = 64;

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

// A medium of the document: its units are order[begin] up to the next medium's begin.
struct json_medium {
    std::size_t begin = 0;
    std::uint64_t free = 0;  // as the document gives it
};

// The media the document shows, from one pass over the sizes in order: a unit that does not fit
// the open medium opens the next, or a settled layout's media begin where spaces says. Only
// media opened for a unit are shown: none for an empty order, none of spaces' after the last
// unit. A unit number outside units ends the run here, as check_unit_numbers would before it:
// one pass over a million units on the writing thread instead of two.
std::vector<json_medium> shown_media(const std::vector<std::uint64_t>& order,
                                     const std::vector<SourceItem>& units,
                                     const media_capacity& capacity,
                                     const std::vector<medium_space>& spaces) {
    std::vector<json_medium> media;
    std::uint64_t free = capacity.first;
    const auto close = [&] {
        const std::size_t m = media.size() - 1;
        media.back().free = m < spaces.size() ? spaces[m].free : free;
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        // In an order not the list's (a global search's) each unit is a cache miss.
        if (k + size_prefetch_distance < order.size()) {
            __builtin_prefetch(&units[order[k + size_prefetch_distance]].size);
        }
        if (order[k] >= units.size()) check_unit_numbers(order, units);
        const std::uint64_t size = units[order[k]].size;
        if (media.empty()) media.push_back(json_medium{k, 0});
        while (spaces.empty() ? size > free
                              : media.size() < spaces.size() && spaces[media.size()].begin == k) {
            close();
            media.push_back(json_medium{k, 0});
            free = capacity.others;
        }
        free -= std::min(free, size);
    }
    if (!media.empty()) close();
    return media;
}

// Where medium m of media ends in the order.
std::size_t medium_end(const std::vector<json_medium>& media, std::size_t m, std::size_t units) {
    return m + 1 < media.size() ? media[m + 1].begin : units;
}

// The part of the document for the units at order[begin] up to order[end - 1], with the media
// that open among them, and the document's start or end where the piece has it.
void append_piece(std::string& text, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const std::vector<json_medium>& media,
                  std::size_t begin, std::size_t end) {
    if (begin == 0) text += "[\n";
    // The first medium that opens at begin or after.
    std::size_t next = static_cast<std::size_t>(
        std::lower_bound(media.begin(), media.end(), begin,
                         [](const json_medium& m, std::size_t k) { return m.begin < k; }) -
        media.begin());
    for (std::size_t k = begin; k < end; ++k) {
        // Each unit and its path are blocks of their own, rarely in the cache by now: ask for the
        // unit two distances ahead and for the path of the one a distance ahead, whose unit is in.
        if (k + 2 * prefetch_distance < end) {
            __builtin_prefetch(&units[order[k + 2 * prefetch_distance]]);
        }
        if (k + prefetch_distance < end) {
            __builtin_prefetch(units[order[k + prefetch_distance]].path.data());
        }
        for (; next < media.size() && media[next].begin == k; ++next) {
            if (next > 0) close_medium(text, media[next - 1].begin < k, media[next - 1].free);
            open_medium(text, next + 1);
        }
        text += media[next - 1].begin == k ? "            " : ",\n            ";
        append_json_string(text, units[order[k]].path);
    }
    if (end < order.size()) return;
    if (!media.empty()) {
        const std::size_t last = media.size() - 1;
        close_medium(text, media[last].begin < medium_end(media, last, order.size()),
                     media[last].free);
        text += '\n';
    }
    text += ']';
}

// The document in pieces of piece_units units, made on several cores and put in order.
void put_layout(const piece_sink& put, const std::vector<std::uint64_t>& order,
                const std::vector<SourceItem>& units, const media_capacity& capacity,
                const std::vector<medium_space>& spaces, unsigned workers) {
    const std::vector<json_medium> media = shown_media(order, units, capacity, spaces);
    const std::size_t pieces =
        std::max<std::size_t>(1, (order.size() + piece_units - 1) / piece_units);
    put_ordered_pieces(
        pieces, workers,
        [&](std::size_t piece, std::string& text) {
            const std::size_t begin = piece * piece_units;
            append_piece(text, order, units, media, begin,
                         std::min(order.size(), begin + piece_units));
        },
        put);
}

unsigned layout_workers(std::size_t units) {
    if (units <= piece_units) return 0;
    const unsigned cores = usable_cores();
    return static_cast<unsigned>(std::min<std::size_t>(cores > 1 ? cores - 1 : 0, most_workers));
}

}  // namespace

void write_layout(utf8_file_buf& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const media_capacity& capacity,
                  const std::vector<medium_space>& spaces) {
    const piece_sink put = [&out](const std::string& piece) {
        return out.write_bytes(piece.data(), piece.size());
    };
    put_layout(put, order, units, capacity, spaces, layout_workers(order.size()));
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
    put_layout(put, order, units, capacity, spaces, layout_workers(order.size()));
}
