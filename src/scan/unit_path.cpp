// Cuts a unit's path down to the part below its source folder.
#include "scan/unit_path.hpp"

#include <algorithm>
#include <string_view>

std::string path_below_source(const SourceItem& unit) {
    // substr throws when the start lies past the end, so a start beyond the path is capped and
    // gives an empty result.
    const std::string_view bytes =
        unit.path.view().substr(std::min(unit.path.relative_start(), unit.path.size()));
    std::string out;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view name = bytes.substr(start, end - start);
        // Skipping these names also drops doubled and final slashes: "a//./b/" gives "a/b".
        if (!name.empty() && name != ".") {
            if (!out.empty()) out += '/';
            out += name;
        }
        start = end + 1;
    }
    return out;
}
