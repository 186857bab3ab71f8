// Writes the per-medium graft-point lists of a planned layout.
#include "iso/path_list.hpp"

#include <boost/filesystem.hpp>
#include <fstream>

#include "run_exit.hpp"
#include "text.hpp"
#include "unit_path.hpp"

namespace fs = boost::filesystem;

std::string escape_graft_path(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\\' || c == '=') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string path_list_line(const SourceItem& unit, const fs::path& base) {
    const std::string& path = unit.path;
    if (path.find('\n') != std::string::npos || path.find('\r') != std::string::npos) {
        fail_run(L"A path list cannot hold a name with a line break: " + decode_utf8(unit.path));
    }
    const std::string target = path_below_source(unit);
    const std::string source = fs::absolute(fs::path(path), base).string();
    return escape_graft_path(target) + "=" + escape_graft_path(source) + "\n";
}

std::string path_list_name(std::size_t medium_number, std::size_t media_count) {
    const std::string digits = std::to_string(medium_number);
    const std::size_t width = std::to_string(media_count).size();
    return "medium-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') +
           digits + ".list";
}

void write_path_lists(const fs::path& folder, const std::vector<medium_layout>& media,
                      const std::vector<SourceItem>& units) {
    boost::system::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        fail_run(L"Cannot make the path list folder " + decode_utf8(folder.string()) + L": " +
                 decode_utf8(error.message()));
    }
    const fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    for (std::size_t m = 0; m < media.size(); ++m) {
        const fs::path file = folder / path_list_name(m + 1, media.size());
        std::string text;
        for (const std::uint64_t unit : media[m].units) {
            if (unit >= units.size()) {
                fail_run(L"internal error: unit number " + std::to_wstring(unit) +
                         L" names no unit");
            }
            text += path_list_line(units[unit], base);
        }
        std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) fail_run(L"Cannot write path list " + decode_utf8(file.string()));
    }
}
