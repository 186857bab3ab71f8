// Writes the text layout: a heading with the totals, then each medium and its units.
#include "report/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "base/saturating_sum.hpp"
#include "base/usable_cores.hpp"
#include "report/media_layout.hpp"
#include "report/ordered_pieces.hpp"
#include "scan/unit_folder.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// The layout is made in pieces of this many lines (a medium's line, or a unit's), on up to this
// many cores, as the JSON layout is: a large layout never sits in memory whole.
constexpr std::size_t piece_lines = 512;
constexpr std::size_t most_workers = 8;
constexpr std::size_t size_column = 11;  // "1,023.9 KiB"
constexpr std::uint64_t exact_from = 1024;

// Takes a piece of the layout as UTF-8 bytes; false stops the writing.
using piece_sink = std::function<bool(const std::string&)>;

// Characters in utf8 from start on: the bytes that begin one.
std::size_t characters_from(const std::string& utf8, std::size_t start) {
    return static_cast<std::size_t>(
        std::count_if(utf8.begin() + static_cast<std::ptrdiff_t>(start), utf8.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::uint64_t total_size(const std::vector<SourceItem>& units) {
    std::uint64_t total = 0;
    // Saturates: a total past 16 EiB is shown as 16 EiB rather than wrapped.
    for (const SourceItem& unit : units) total = add_saturating(total, unit.size);
    return total;
}

// "1.5 KiB (1,536 bytes)"; below 1024 the readable form is exact already.
std::wstring bytes_with_exact(std::uint64_t bytes, const std::locale& locale) {
    std::wstring text = readable_bytes(bytes, locale);
    if (bytes >= exact_from) text += L" (" + grouped_number(bytes, locale) + L" bytes)";
    return text;
}

std::wstring counted(std::uint64_t count, const wchar_t* one, const wchar_t* many,
                     const std::locale& locale) {
    return grouped_number(count, locale) + L" " + (count == 1 ? one : many);
}

// The fewest media whose capacities add up to total (none for no units).
std::uint64_t volume_bound_of(std::uint64_t total, bool no_units, const media_capacity& capacity) {
    if (no_units) return 0;
    if (total <= capacity.first || capacity.others == 0) return 1;
    const std::uint64_t rest = total - capacity.first;
    return 1 + rest / capacity.others + (rest % capacity.others != 0 ? 1 : 0);
}

std::wstring heading(const std::vector<medium_span>& media, const std::vector<SourceItem>& units,
                     const media_capacity& capacity, const layout_bound& bound,
                     const std::locale& locale) {
    // One pass over a million units for the total, which the bound reads too.
    const std::uint64_t total = total_size(units);
    const std::uint64_t lower =
        bound.from_search ? bound.lower_bound : volume_bound_of(total, units.empty(), capacity);
    const bool proven = bound.proven_fewest || media.size() <= lower;
    std::wstring text = L"Units: " + grouped_number(units.size(), locale) + L", " +
                        bytes_with_exact(total, locale) + L"\n";
    text += L"Media: " + grouped_number(media.size(), locale);
    if (capacity.first == capacity.others) {
        text += L", each of " + bytes_with_exact(capacity.others, locale) + L"\n";
    } else {
        text += L", the first of " + bytes_with_exact(capacity.first, locale) +
                L", the others of " + bytes_with_exact(capacity.others, locale) + L"\n";
    }
    text += L"Lower bound: " + counted(lower, L"medium", L"media", locale) +
            (bound.from_search ? L" (global search)\n" : L" (total size over capacity)\n");
    text += proven ? L"Fewest media: proven\n" : L"Fewest media: not proven\n";
    return text;
}

std::wstring medium_line(std::size_t number, std::size_t count, const medium_span& medium,
                         std::uint64_t capacity, const std::locale& locale) {
    const std::uint64_t used = capacity - medium.free;
    // Rounded down, so that only a full medium shows "100.0% full".
    const double share =
        capacity == 0
            ? 0.0
            : std::floor(1000.0 * static_cast<double>(used) / static_cast<double>(capacity)) / 10;
    return L"\nDisc " + grouped_number(number, locale) + L" of " + grouped_number(count, locale) +
           L": " + counted(medium.end - medium.begin, L"unit", L"units", locale) + L", used " +
           readable_bytes(used, locale) + L", free " + bytes_with_exact(medium.free, locale) +
           L", " + decimal_number(share, locale) + L"% full\n";
}

// A size and a path as a unit's line shows them.
void append_sized_line(std::string& utf8, std::uint64_t size, std::string_view path,
                       const number_style& style) {
    // Right-aligned in its column with spaces, as std::setw pads characters (a locale's mark
    // may take several bytes): the size is made apart, so the line's bytes never move.
    std::string size_text;  // within the string's own room but for a locale's long marks
    append_readable_bytes(size_text, size, style);
    const std::size_t width = characters_from(size_text, 0);
    if (width < size_column) utf8.append(size_column - width, ' ');
    utf8 += size_text;
    utf8 += "  ";
    append_readable_path(utf8, path);
    utf8 += '\n';
}

// The one place that reads a unit's path for the text layout. Most paths are shown as they are,
// their bytes copied without decoding.
void append_unit_line(std::string& utf8, const SourceItem& unit, const number_style& style) {
    append_sized_line(utf8, unit.size, unit.path, style);
}

// "Folders on more than one medium: N of M", M the folders that hold a unit.
std::wstring spread_line(const std::vector<medium_span>& media,
                         const std::vector<std::uint64_t>& order,
                         const std::vector<SourceItem>& units, const std::locale& locale) {
    const std::vector<std::size_t> folder_of = unit_folder_numbers(units);
    std::size_t folders = 0;
    for (const std::size_t f : folder_of) folders = std::max(folders, f + 1);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> medium_of(folders, none);
    std::vector<char> spread(folders, 0);
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (std::size_t k = media[m].begin; k < media[m].end; ++k) {
            const std::size_t f = folder_of[order[k]];
            if (medium_of[f] == none) medium_of[f] = m;
            if (medium_of[f] != m) spread[f] = 1;
        }
    }
    const std::size_t count = static_cast<std::size_t>(std::count(spread.begin(), spread.end(), 1));
    return L"Folders on more than one medium: " + grouped_number(count, locale) + L" of " +
           grouped_number(folders, locale) + L"\n";
}

// The notes after the heading: the folders spread over media, the folders split, each with its
// bytes.
void append_notes(std::string& utf8, const layout_notes& notes,
                  const std::vector<medium_span>& media, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& units, const number_style& style,
                  const std::locale& locale) {
    if (notes.count_spread) utf8 += encode_utf8(spread_line(media, order, units, locale));
    if (notes.split_folders.empty()) return;
    utf8 += encode_utf8(L"Split folders: " + grouped_number(notes.split_folders.size(), locale) +
                        L", too large for one medium: their entries are units\n");
    for (const split_folder& folder : notes.split_folders) {
        append_sized_line(utf8, folder.size, folder.path, style);
    }
}

// The media's lines and the units' lines as one run of lines: medium m's line is line
// first_line[m], its units' the lines after it.
struct layout_lines {
    std::vector<medium_span> media;       // with the free space each shows
    std::vector<std::uint64_t> capacity;  // what each medium holds
    std::vector<std::size_t> first_line;
    std::size_t count = 0;
};

layout_lines lines_of(std::vector<medium_span> media, const media_capacity& capacity,
                      const std::vector<medium_space>& spaces) {
    layout_lines lines;
    for (std::size_t m = 0; m < media.size(); ++m) {
        std::uint64_t bytes = capacity.of(m);
        if (m < spaces.size()) {
            bytes = spaces[m].capacity;
            media[m].free = spaces[m].free;
        }
        lines.capacity.push_back(bytes);
        lines.first_line.push_back(lines.count);
        lines.count += 1 + media[m].end - media[m].begin;
    }
    lines.media = std::move(media);
    return lines;
}

// Lines begin up to end - 1 of the run, appended to text.
void append_lines(std::string& text, const layout_lines& lines,
                  const std::vector<std::uint64_t>& order, const std::vector<SourceItem>& units,
                  const number_style& style, const std::locale& locale, std::size_t begin,
                  std::size_t end) {
    std::size_t m = static_cast<std::size_t>(
        std::upper_bound(lines.first_line.begin(), lines.first_line.end(), begin) -
        lines.first_line.begin() - 1);
    for (std::size_t line = begin; line < end; ++m) {
        const medium_span& medium = lines.media[m];
        std::size_t k = medium.begin + (line - lines.first_line[m]);
        if (line == lines.first_line[m]) {
            text += encode_utf8(
                medium_line(m + 1, lines.media.size(), medium, lines.capacity[m], locale));
            ++line;
        } else {
            --k;  // the medium's line comes before its first unit's
        }
        for (; k < medium.end && line < end; ++k, ++line) {
            append_unit_line(text, units[order[k]], style);
        }
    }
}

void put_text_layout(const piece_sink& put, const std::locale& locale,
                     const std::vector<std::uint64_t>& order, const std::vector<SourceItem>& units,
                     const media_capacity& capacity, const layout_bound& bound,
                     const std::vector<medium_space>& spaces, const layout_notes& notes) {
    const number_style style(locale);
    // The media as stretches of the order, which the units' lines then read in place.
    const std::vector<medium_span> media = replay_spans(order, units, capacity, spaces);
    std::string text;
    if (!notes.set_name.empty()) {
        text = "Set: ";
        append_readable_path(text, notes.set_name);
        text += '\n';
    }
    text += encode_utf8(heading(media, units, capacity, bound, locale));
    append_notes(text, notes, media, order, units, style, locale);
    if (!put(text)) return;
    const layout_lines lines = lines_of(media, capacity, spaces);
    const std::size_t pieces = (lines.count + piece_lines - 1) / piece_lines;
    const unsigned cores = usable_cores();
    const unsigned workers =
        pieces <= 1
            ? 0
            : static_cast<unsigned>(std::min<std::size_t>(cores > 1 ? cores - 1 : 0, most_workers));
    put_ordered_pieces(
        pieces, workers,
        [&](std::size_t piece, std::string& made) {
            const std::size_t begin = piece * piece_lines;
            append_lines(made, lines, order, units, style, locale, begin,
                         std::min(lines.count, begin + piece_lines));
        },
        put);
}

}  // namespace

std::uint64_t volume_bound(const std::vector<SourceItem>& units, const media_capacity& capacity) {
    return volume_bound_of(units.empty() ? 0 : total_size(units), units.empty(), capacity);
}

void write_text_layout(utf8_file_buf& out, const std::locale& locale,
                       const std::vector<std::uint64_t>& order,
                       const std::vector<SourceItem>& units, const media_capacity& capacity,
                       const layout_bound& bound, const std::vector<medium_space>& spaces,
                       const layout_notes& notes) {
    const piece_sink put = [&out](const std::string& piece) {
        return out.write_bytes(piece.data(), piece.size());
    };
    put_text_layout(put, locale, order, units, capacity, bound, spaces, notes);
}

void write_text_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                       const std::vector<SourceItem>& units, const media_capacity& capacity,
                       const layout_bound& bound, const std::vector<medium_space>& spaces,
                       const layout_notes& notes) {
    std::wstring wide;  // one piece decoded; reused from piece to piece
    const piece_sink put = [&out, &wide](const std::string& piece) {
        wide.clear();
        append_decoded_utf8(wide, piece);
        out.write(wide.data(), static_cast<std::streamsize>(wide.size()));
        return true;
    };
    put_text_layout(put, out.getloc(), order, units, capacity, bound, spaces, notes);
}
