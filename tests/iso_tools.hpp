// Test helpers for the ISO model: units of a test folder as the scans make them, and real image
// sizes from xorriso and genisoimage.
#pragma once

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "source_item.hpp"
#include "text.hpp"

constexpr const char* xorriso_tool = "xorriso -as mkisofs";
constexpr const char* genisoimage_tool = "genisoimage";

// file_units: every regular file below root (a recursive scan), path root + "/" + relative
// path, relative_start after root + "/". entry_units: every entry directly in root (a flat
// scan). Both sorted by path so tests repeat. image_size: the bytes that `tool -print-size
// -quiet -graft-points -J -R [-iso-level 3] -path-list list` reports; 0 when the tool refused.

namespace iso_tools_detail {

inline std::vector<SourceItem> sorted(std::vector<SourceItem> units) {
    std::sort(units.begin(), units.end(),
              [](const SourceItem& a, const SourceItem& b) { return a.path < b.path; });
    return units;
}

}  // namespace iso_tools_detail

inline std::vector<SourceItem> file_units(const std::string& root) {
    std::vector<SourceItem> units;
    for (boost::filesystem::recursive_directory_iterator it(root), end; it != end; ++it) {
        if (!boost::filesystem::is_regular_file(it->symlink_status())) continue;
        units.push_back(SourceItem{it->path().string(), 0, root.size() + 1});
    }
    return iso_tools_detail::sorted(units);
}

inline std::vector<SourceItem> entry_units(const std::string& root) {
    std::vector<SourceItem> units;
    for (boost::filesystem::directory_iterator it(root), end; it != end; ++it) {
        units.push_back(SourceItem{it->path().string(), 0, root.size() + 1});
    }
    return iso_tools_detail::sorted(units);
}

inline std::uint64_t image_size(const std::string& tool, const std::string& list,
                                bool level_3 = false) {
    const std::string command = tool + " -print-size -quiet -graft-points -J -R " +
                                (level_3 ? "-iso-level 3 " : "") + "-path-list '" + list +
                                "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    char line[256] = {0};
    unsigned long long sectors = 0;
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        sectors = std::strtoull(line, nullptr, 10);
    }
    if (pclose(pipe) != 0) return 0;
    return sectors * 2048;
}
