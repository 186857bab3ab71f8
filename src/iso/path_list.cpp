// Writes the per-medium graft-point lists of a planned layout.
#include "iso/path_list.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "iso/place_check.hpp"
#include "report/file_replacement.hpp"
#include "run_exit.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

std::wstring reason() {
    return decode_utf8(std::strerror(errno));
}

std::string resolved(const std::string& source) {
    char* real = ::realpath(source.c_str(), nullptr);
    if (real == nullptr) {
        fail_run(L"cannot resolve link '" + decode_utf8(source) + L"' for a path list: " +
                 reason());
    }
    const std::string out = real;
    std::free(real);
    return out;
}

void append_line(std::string& text, const std::string& target, const std::string& source,
                 bool is_link, std::size_t medium_number) {
    const auto has_break = [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    };
    if (has_break(source) || has_break(target)) {
        fail_run(L"A path list cannot hold a name with a line break: " + decode_utf8(source));
    }
    const std::string line =
        escape_graft_path(target) + "=" + escape_graft_path(is_link ? resolved(source) : source);
    if (line.size() > max_path_list_line) {
        fail_run(L"medium " + std::to_wstring(medium_number) + L": a path list line of " +
                 std::to_wstring(line.size()) + L" bytes is longer than xorriso reads (" +
                 std::to_wstring(max_path_list_line) + L"): " + decode_utf8(target));
    }
    text += line;
    text += '\n';
}

// One line per file below a folder unit, built along the walk order of its nodes.
void append_file_lines(std::string& text, const disc_contents& contents, std::size_t unit,
                       std::string target, std::string source, std::size_t medium_number) {
    struct open_folder {
        std::size_t node, target_length, source_length;
    };
    std::vector<open_folder> open{{contents.unit_node[unit], target.size(), source.size()}};
    for (std::size_t n = contents.unit_node[unit] + 1; n < contents.unit_end[unit]; ++n) {
        const disc_node& node = contents.nodes[n];
        while (open.back().node != node.parent) open.pop_back();
        target.resize(open.back().target_length);
        source.resize(open.back().source_length);
        target += "/" + node.name;
        source += "/" + node.name;
        if (node.is_folder) {
            open.push_back({n, target.size(), source.size()});
        } else {
            append_line(text, target, source, node.is_link, medium_number);
        }
    }
}

}  // namespace

std::string escape_graft_path(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '\\' || c == '=') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string path_list_name(std::size_t medium_number, std::size_t media_count) {
    const std::string digits = std::to_string(medium_number);
    const std::size_t width = std::to_string(media_count).size();
    return "medium-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') +
           digits + ".list";
}

std::string unit_path_list_lines(const std::vector<SourceItem>& units,
                                 const disc_contents& contents, std::size_t unit,
                                 const fs::path& base, std::size_t medium_number) {
    if (units[unit].path.view().find_first_of("\r\n") != std::string_view::npos) {
        fail_run(L"A path list cannot hold a name with a line break: " +
                 decode_utf8(units[unit].path));
    }
    const disc_node& node = contents.nodes[contents.unit_node[unit]];
    const std::string target = unit_target(contents, unit);
    const std::string source = fs::absolute(fs::path(units[unit].path.str()), base).string();
    std::string text;
    if (listed_whole(contents, unit)) {
        append_line(text, target, source, node.is_link, medium_number);
    } else {
        append_file_lines(text, contents, unit, target, source, medium_number);
    }
    return text;
}

std::vector<path_list_file> make_path_lists(const std::vector<medium_layout>& media,
                                            const std::vector<SourceItem>& units,
                                            const disc_contents& contents, const fs::path& base) {
    check_places(media, units, contents);
    std::vector<path_list_file> lists;
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (media[m].units.empty()) continue;
        path_list_file list{path_list_name(m + 1, media.size()), ""};
        for (const std::uint64_t unit : media[m].units) {
            list.text += unit_path_list_lines(units, contents, unit, base, m + 1);
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

void prepare_path_list_folder(const fs::path& folder, const std::vector<path_list_file>& lists) {
    boost::system::error_code error;
    fs::create_directories(folder, error);
    if (!error && !fs::is_directory(folder, error)) {
        error = boost::system::errc::make_error_code(boost::system::errc::not_a_directory);
    }
    if (!error && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = boost::system::error_code(errno, boost::system::system_category());
    }
    if (error) {
        fail_run(L"Cannot make the path list folder " + decode_utf8(folder.string()) + L": " +
                 decode_utf8(error.message()));
    }
    for (const path_list_file& list : lists) {
        const fs::path file = folder / list.name;
        struct stat info;
        if (::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            fail_run(L"Cannot write path list " + decode_utf8(file.string()));
        }
    }
}

namespace {

bool is_list_name(const std::string& name) {
    const std::string head = "medium-", tail = ".list";
    if (name.size() <= head.size() + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0) return false;
    if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
    for (std::size_t i = head.size(); i < name.size() - tail.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

}  // namespace

void write_path_lists(const fs::path& folder, const std::vector<path_list_file>& lists) {
    std::set<std::string> names;
    for (const path_list_file& list : lists) {
        const fs::path file = folder / list.name;
        if (!replace_file(file.string(), list.text)) {
            fail_run(L"Cannot write path list " + decode_utf8(file.string()) + L": " + reason());
        }
        names.insert(list.name);
    }
    boost::system::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_list_name(name) || names.count(name) != 0) continue;
        if (fs::is_directory(it->symlink_status())) continue;
        fs::remove(it->path(), error);
        if (error) break;
    }
    if (error) {
        fail_run(L"Cannot remove the old path lists in " + decode_utf8(folder.string()) + L": " +
                 decode_utf8(error.message()));
    }
}
