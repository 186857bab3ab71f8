// Units' folders, read from their paths and numbered.
#include "scan/unit_folder.hpp"

#include <unordered_map>

std::string_view unit_folder(const SourceItem& unit) {
    std::string_view path = unit.path.view();
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // A slash at 0 is kept as the folder itself: "/a" gives "/", while "music/x/" is first trimmed
    // to "music/x" and gives "music".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::vector<std::size_t> unit_folder_numbers(const std::vector<SourceItem>& units) {
    std::unordered_map<std::string_view, std::size_t> numbers;
    std::vector<std::size_t> folder_of;
    folder_of.reserve(units.size());
    for (const SourceItem& unit : units) {
        // The size is read before the insertion, so a new folder gets the next number and a known
        // one keeps its own: a, b, a give 0, 1, 0.
        folder_of.push_back(numbers.emplace(unit_folder(unit), numbers.size()).first->second);
    }
    return folder_of;
}
