// Test helpers for the ISO model: units of a test folder as the scans make them, their path
// lists, and real image sizes from xorriso and genisoimage.
#pragma once

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "iso/path_list.hpp"
#include "run_output.hpp"
#include "scan/contents_scan.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"
#include "text/text.hpp"

constexpr const char* xorriso_tool = "xorriso -as mkisofs";
constexpr const char* genisoimage_tool = "genisoimage";
constexpr std::uint64_t sector = 2048;  // an ISO 9660 logical block

// file_units: the units of a recursive scan of root (an rfolder), entry_units those of a flat
// scan (a folder of depth 1), both with what they put on the disc and in name order so tests
// repeat. Their places start with root's own name. write_lists writes the media's path lists
// into folder as a run does. image_size: the bytes that `tool -print-size -quiet -graft-points
// -J -R [-iso-level 3] -path-list list` reports; 0 when the tool refused.

struct disc_units {
    std::vector<SourceItem> units;
    disc_contents contents;
};

inline disc_units scanned_units(const std::string& root, bool recursive) {
    command_line_values values;
    (recursive ? values.rfolders : values.folders).push_back(root);
    values.walk.order = entry_order::name;
    disc_units scanned;
    scanned.contents = collect_disc_units(values, scanned.units);
    return scanned;
}

inline disc_units file_units(const std::string& root) {
    return scanned_units(root, true);
}

inline disc_units entry_units(const std::string& root) {
    return scanned_units(root, false);
}

// Every unit's position, in collection order.
inline std::vector<std::uint64_t> every_unit(const std::vector<SourceItem>& units) {
    std::vector<std::uint64_t> order(units.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// The units at positions picked, in that order, with their contents.
inline disc_units pick_units(const disc_units& all, const std::vector<std::size_t>& picked) {
    disc_units out;
    out.contents = all.contents;
    out.contents.unit_node.clear();
    out.contents.unit_end.clear();
    out.contents.whole.clear();
    for (const std::size_t u : picked) {
        out.units.push_back(all.units[u]);
        out.contents.unit_node.push_back(all.contents.unit_node[u]);
        out.contents.unit_end.push_back(all.contents.unit_end[u]);
        out.contents.whole.push_back(all.contents.whole[u]);
    }
    out.contents.listed_start = out.units.size();
    return out;
}

inline void write_lists(const std::string& folder, const std::vector<medium_layout>& media,
                        const disc_units& scanned) {
    const std::vector<path_list_file> lists =
        make_path_lists(media, scanned.units, scanned.contents, boost::filesystem::current_path());
    write_path_list_folder(folder, lists);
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
    return sectors * sector;
}
