// Cuts a unit's path down to the part below its source folder.
#include "scan/unit_path.hpp"

#include <algorithm>

#include "text/text.hpp"

std::string path_below_source(const SourceItem& unit) {
    const std::string bytes = unit.path.substr(std::min(unit.relative_start, unit.path.size()));
    std::string out;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('/', start);
        if (end == std::string::npos) end = bytes.size();
        const std::string name = bytes.substr(start, end - start);
        if (!name.empty() && name != ".") out += (out.empty() ? "" : "/") + name;
        start = end + 1;
    }
    return out;
}
