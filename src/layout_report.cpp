// Writes the per-medium layout as pretty-printed JSON text.
#include "layout_report.hpp"

#include <algorithm>
#include <string>

#include "json_text.hpp"
#include "media_layout.hpp"
#include "text.hpp"

namespace {

constexpr std::size_t flush_chars = 1 << 16;

// A byte that stands for itself between the quotes: printable ASCII but the quote and backslash.
bool is_plain(char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// A path as a JSON string. Most paths are plain ASCII and are widened as they are; the rest are
// decoded into name, a buffer reused from path to path, and escaped.
void append_path(std::wstring& text, const std::string& path, std::wstring& name) {
    if (std::all_of(path.begin(), path.end(), is_plain)) {
        text += L'"';
        text.append(path.begin(), path.end());
        text += L'"';
        return;
    }
    name.clear();
    append_decoded_utf8(name, path);
    append_json_string(text, name);
}

}  // namespace

void write_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& items, std::uint64_t first_medium_free,
                  std::uint64_t media_free, const std::vector<medium_space>& spaces) {
    // Spans of the order, not copies of it: the report costs no memory per unit.
    const std::vector<medium_span> media =
        replay_spans(order, items, first_medium_free, media_free);
    std::wstring text = L"[\n";
    text.reserve(2 * flush_chars);
    std::wstring name;  // one unit's path, decoded; reused so that no unit allocates
    for (std::size_t m = 0; m < media.size(); ++m) {
        // std::to_wstring never groups digits, whatever the locale.
        text += L"    {\n        \"index\" : " + std::to_wstring(std::uint64_t{m} + 1) +
                L",\n        \"files\" : [\n";
        for (std::size_t k = media[m].begin; k < media[m].end; ++k) {
            text += L"            ";
            append_path(text, items[order[k]].path, name);
            text += k + 1 < media[m].end ? L",\n" : L"\n";
            // Hand the text on in pieces: a large layout never sits in memory whole.
            if (text.size() >= flush_chars) {
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                text.clear();
            }
        }
        const std::uint64_t free = m < spaces.size() ? spaces[m].free : media[m].free;
        text += L"        ],\n        \"free\" : " + std::to_wstring(free) + L"\n    }";
        text += m + 1 < media.size() ? L",\n" : L"\n";
    }
    text += L"]";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
