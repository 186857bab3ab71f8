// Writes the per-medium layout as pretty-printed JSON text.
#include "layout_report.hpp"

#include <string>

#include "json_text.hpp"
#include "media_layout.hpp"
#include "text.hpp"

namespace {

constexpr std::size_t flush_chars = 1 << 16;

}  // namespace

void write_layout(std::wostream& out, const std::vector<std::uint64_t>& order,
                  const std::vector<SourceItem>& items, std::uint64_t first_medium_free,
                  std::uint64_t media_free) {
    const std::vector<medium_layout> media =
        replay_layout(order, items, first_medium_free, media_free);
    std::wstring text = L"[\n";
    text.reserve(2 * flush_chars);
    std::wstring name;  // one unit's path, decoded; reused so that no unit allocates
    for (std::size_t m = 0; m < media.size(); ++m) {
        // std::to_wstring never groups digits, whatever the locale.
        text += L"    {\n        \"index\" : " + std::to_wstring(std::uint64_t{m} + 1) +
                L",\n        \"files\" : [\n";
        const std::vector<std::uint64_t>& units = media[m].units;
        for (std::size_t k = 0; k < units.size(); ++k) {
            text += L"            ";
            name.clear();
            append_decoded_utf8(name, items[units[k]].path);
            append_json_string(text, name);
            text += k + 1 < units.size() ? L",\n" : L"\n";
            // Hand the text on in pieces: a large layout never sits in memory whole.
            if (text.size() >= flush_chars) {
                out.write(text.data(), static_cast<std::streamsize>(text.size()));
                text.clear();
            }
        }
        text += L"        ],\n        \"free\" : " + std::to_wstring(media[m].free) + L"\n    }";
        text += m + 1 < media.size() ? L",\n" : L"\n";
    }
    text += L"]";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}
