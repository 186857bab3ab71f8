// Fuzz target: the unit-list parser. Any text gives units or one error naming the list and a
// line; the units, written back as a list, read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_exit.hpp"
#include "scan/unit_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The input's own store: its paths go with it.
    path_store paths;
    std::vector<SourceItem> units;
    try {
        units = parse_unit_list(text, L"fuzz", paths);
    } catch (const run_exit& exit) {
        if (exit.status != 1 || exit.stream != console_stream::err) std::abort();
        if (exit.text.compare(0, 24, L"Error: unit list 'fuzz' ") != 0) std::abort();
        return 0;
    }
    // Written back with "\r\n" line ends, so a path that itself ends in "\r" keeps it.
    std::string written;
    bool fits = true;
    for (const SourceItem& unit : units) {
        if (unit.path.empty() || unit.path.view().find('\n') != std::string_view::npos)
            std::abort();
        const std::string line = std::to_string(unit.size) + "\t" + unit.path.str() + "\r";
        fits = fits && line.size() <= max_unit_list_line_bytes;
        written += line + "\n";
    }
    if (!fits) return 0;  // the added "\r" took a longest line past the limit
    const std::vector<SourceItem> again = parse_unit_list(written, L"fuzz", paths);
    if (again.size() != units.size()) std::abort();
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (again[i].path != units[i].path.view() || again[i].size != units[i].size) std::abort();
    }
    return 0;
}
