// Writes the per-medium graft-point lists of a planned layout.
#include "iso/path_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "iso/place_check.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// Lists made at once: each holds its text until the set is written, so more threads only add
// the threads' own memory.
constexpr std::size_t path_list_threads = 8;
// Units of a medium after which its list's room is reserved for all of them.
constexpr std::size_t reserve_after = 64;

std::wstring reason() {
    return decode_utf8(std::strerror(errno));
}

// Follows the whole chain of links to an absolute path, so the list names the file or folder at
// its end. A link that leads nowhere ends the run here instead of leaving a line with no usable
// source.
std::string resolved(const std::string& source) {
    char* real = ::realpath(source.c_str(), nullptr);
    if (real == nullptr) {
        fail_run(L"cannot resolve link '" + readable_path(source) + L"' for a path list: " +
                 reason());
    }
    // With a null buffer realpath allocates the result itself, so it is copied first and then
    // given back with free.
    std::string out = real;
    std::free(real);
    return out;
}

// The name shown escaped, so the line break shows where it is.
[[noreturn]] void fail_line_break(std::string_view path) {
    fail_run(L"A path list cannot hold a name with a line break: " + readable_path(path) +
             L" (leave it out with --exclude, or plan a folder above it as one unit with -f)");
}

// Appends bytes with "\\" and "=" escaped.
void append_escaped(std::string& text, std::string_view bytes) {
    // Most names have neither: the bytes between two such characters go in at once.
    for (std::size_t from = 0; from < bytes.size();) {
        // For "a=b" the first round appends "a", then a backslash and "=", and goes on at index 2;
        // the second appends "b" and ends at the break.
        std::size_t at = from;
        while (at < bytes.size() && bytes[at] != '\\' && bytes[at] != '=') ++at;
        text.append(bytes.data() + from, at - from);
        // The last run reaches the end of bytes, where there is no character left to escape; going
        // on would read past it.
        if (at == bytes.size()) break;
        text.push_back('\\');
        text.push_back(bytes[at]);
        from = at + 1;
    }
}

// Whether bytes hold a line break.
bool has_line_break(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c == '\n' || c == '\r'; });
}

// Appends one "target=source" line, or ends the run. Both the one-line units and the files below a
// folder unit come through here, as do the root files, so the limits on line breaks and length
// hold for each of them.
void append_line(std::string& text, const std::string& target, const std::string& source,
                 bool is_link, std::size_t medium_number) {
    if (has_line_break(source) || has_line_break(target)) {
        fail_line_break(source);
    }
    // text already holds the lines before this one, so the length is measured from here.
    const std::size_t start = text.size();
    append_escaped(text, target);
    text += '=';
    append_escaped(text, is_link ? resolved(source) : source);
    const std::size_t line = text.size() - start;
    // Measured after escaping, since each added backslash counts towards the line, and before the
    // line break, which does not: 4094 bytes pass, 4095 end the run.
    if (line > max_path_list_line) {
        fail_run(L"medium " + std::to_wstring(medium_number) + L": a path list line of " +
                 std::to_wstring(line) + L" bytes is longer than xorriso reads (" +
                 std::to_wstring(max_path_list_line) + L"): " + readable_path(target));
    }
    text += '\n';
}

// path made absolute against base (an absolute folder), as boost::filesystem::absolute does,
// without a path object per unit, into out.
void assign_absolute_path(std::string& out, std::string_view path, const std::string& base) {
    if (!path.empty() && path.front() == '/') {
        out.assign(path.data(), path.size());
        return;
    }
    out = base;
    // With base "/data" the path "a/b" becomes "/data/a/b"; with base "/" no second slash is added
    // and it becomes "/a/b".
    if (out.empty() || out.back() != '/') out += '/';
    out += path;
}

// One line per file below a folder unit, built along the walk order of its nodes.
void append_file_lines(std::string& text, const disc_contents& contents, std::size_t unit,
                       std::string target, std::string source, std::size_t medium_number) {
    // A folder on the way down to the current node, with the lengths that target and source had
    // when they ended at it. Cutting both strings back to these lengths returns to that folder
    // without building the paths anew.
    struct open_folder {
        std::size_t node, target_length, source_length;
    };
    // The unit's own folder lies at the bottom of the stack. The pops below stop at a node's
    // parent, so they rely on the walk order: a parent comes before its children, and the children
    // of a folder follow it before its next sibling.
    std::vector<open_folder> open{{contents.unit_node[unit], target.size(), source.size()}};
    for (std::size_t n = contents.unit_node[unit] + 1; n < contents.unit_end[unit]; ++n) {
        const disc_node& node = contents.nodes[n];
        while (open.back().node != node.parent) open.pop_back();
        // With target "d" and the nodes x (a folder), x/a and b, the strings grow to "d/x" and
        // "d/x/a"; at b, x is popped, target is cut back to "d" and becomes "d/b".
        target.resize(open.back().target_length);
        source.resize(open.back().source_length);
        const std::string_view name = node_name(contents, n);
        target += '/';
        target += name;
        source += '/';
        source += name;
        if (node.is_folder) {
            // A folder only opens a level and writes no line; it reaches the disc through the
            // targets of the files below it.
            open.push_back({n, target.size(), source.size()});
        } else {
            append_line(text, target, source, node.is_link, medium_number);
        }
    }
}

// A unit's place and source, their room kept from one unit to the next.
struct line_parts {
    std::string target, source;
};

// The lines of one unit, appended to text; base is an absolute folder.
void append_unit_lines(std::string& text, const std::vector<SourceItem>& units,
                       const disc_contents& contents, std::size_t unit, const std::string& base,
                       std::size_t medium_number, line_parts& parts) {
    // Tested here as well as in append_line so that the message shows the unit's path as it was
    // given, not the absolute path of some file below it.
    if (has_line_break(units[unit].path.view())) fail_line_break(units[unit].path);
    const disc_node& node = contents.nodes[contents.unit_node[unit]];
    assign_unit_target(parts.target, contents, unit);
    assign_absolute_path(parts.source, units[unit].path.view(), base);
    // One line for the folder takes in everything below it on the source, so it is used only where
    // listed_whole allows it; otherwise the nodes of the walk are listed one by one.
    if (listed_whole(contents, unit)) {
        append_line(text, parts.target, parts.source, node.is_link, medium_number);
    } else {
        append_file_lines(text, contents, unit, parts.target, parts.source, medium_number);
    }
}

// The lines of a medium's units in placement order, the text's room reserved from the first
// ones' length.
void append_medium_lines(std::string& text, const medium_layout& medium,
                         const std::vector<SourceItem>& units, const disc_contents& contents,
                         const std::string& base, std::size_t medium_number) {
    const std::size_t count = medium.units.size();
    line_parts parts;
    for (std::size_t k = 0; k < count; ++k) {
        // An estimate from the mean length so far, with an eighth to spare: 6400 bytes after 64
        // units of 1000 give 100 * 1000 * 9 / 8 = 112500 bytes. Longer lines still fit, as the
        // string grows by itself. A medium of 64 units or fewer does not get here.
        if (k == reserve_after) text.reserve(text.size() / reserve_after * count * 9 / 8);
        append_unit_lines(text, units, contents, medium.units[k], base, medium_number, parts);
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

std::string medium_file_name(std::size_t medium_number, std::size_t media_count,
                             const std::string& extension) {
    const std::string digits = std::to_string(medium_number);
    const std::size_t width = std::to_string(media_count).size();
    // Medium 7 of 120 gives "medium-007" and the extension. The test keeps the unsigned
    // subtraction from wrapping when the number is wider than media_count; it then stands
    // unpadded.
    return "medium-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') +
           digits + extension;
}

std::string path_list_name(std::size_t medium_number, std::size_t media_count) {
    return medium_file_name(medium_number, media_count, ".list");
}

// Goes through the same append_unit_lines as the full lists, so a unit's lines and refusals here
// are those it has in its medium's list.
std::string unit_path_list_lines(const std::vector<SourceItem>& units,
                                 const disc_contents& contents, std::size_t unit,
                                 const fs::path& base, std::size_t medium_number) {
    std::string text;
    line_parts parts;
    append_unit_lines(text, units, contents, unit, base.string(), medium_number, parts);
    return text;
}

std::vector<path_list_file> make_path_lists(const std::vector<medium_layout>& media,
                                            const std::vector<SourceItem>& units,
                                            const disc_contents& contents, const fs::path& base,
                                            const std::vector<std::vector<root_file>>& root_files) {
    // Clashing places end the run before any list is built, so the threads below work on a layout
    // already checked.
    check_places(media, units, contents);
    std::vector<std::size_t> listed;  // the media that hold a unit, in order
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (!media[m].units.empty()) listed.push_back(m);
    }
    // Each medium's list apart, side by side; a refusal is the one the first list would meet.
    std::vector<path_list_file> lists(listed.size());
    const std::string& base_path = base.string();
    // Each run writes only its own lists[k], which exists before the threads start, and otherwise
    // reads shared data, so no lock is needed.
    run_side_by_side(listed.size(), std::min<std::size_t>(usable_cores(), path_list_threads),
                     [&](std::size_t k) {
                         // Names and messages use the medium's number in the layout, not its rank
                         // among the lists: when medium 2 of 3 is empty, the lists are
                         // medium-1.list and medium-3.list.
                         const std::size_t m = listed[k];
                         lists[k].name = path_list_name(m + 1, media.size());
                         append_medium_lines(lists[k].text, media[m], units, contents, base_path,
                                             m + 1);
                         // root_files may be empty or shorter than media; the media past its end
                         // get no such lines.
                         if (m < root_files.size()) {
                             for (const root_file& file : root_files[m]) {
                                 append_line(lists[k].text, file.name, file.source, false, m + 1);
                             }
                         }
                     });
    return lists;
}

bool is_path_list_name(const std::string& name) {
    const std::string head = "medium-";
    for (const std::string tail : {".list", ".label", ".index"}) {
        // Strictly longer, so at least one digit must stand between head and tail: "medium-.list"
        // has exactly 7 + 5 characters and is refused. It also keeps the comparisons and the digit
        // range below within the name.
        if (name.size() <= head.size() + tail.size()) continue;
        if (name.compare(0, head.size(), head) != 0) continue;
        if (name.compare(name.size() - tail.size(), tail.size(), tail) != 0) continue;
        const auto digits_end = name.end() - static_cast<std::ptrdiff_t>(tail.size());
        // The number of digits is free, so lists of a plan with another count of media, and thus
        // another padding, are recognized too.
        if (std::all_of(name.begin() + static_cast<std::ptrdiff_t>(head.size()), digits_end,
                        [](char c) { return c >= '0' && c <= '9'; })) {
            return true;
        }
    }
    return false;
}

void check_path_list_names(const output_folder& folder, const std::vector<path_list_file>& lists) {
    for (const path_list_file& list : lists) {
        struct stat info;
        // Looked up relative to the open folder. Links are not followed, so a link to a folder
        // does not count as one, and a name that does not exist yet passes.
        if (::fstatat(folder.fd(), list.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            fail_run(L"Cannot write path list " + readable_path(path_in(folder, list.name)) +
                     L": it is a folder");
        }
    }
}

std::vector<std::string> stale_path_lists(const output_folder& folder,
                                          const std::vector<path_list_file>& lists) {
    std::set<std::string> names;
    for (const path_list_file& list : lists) names.insert(list.name);
    std::vector<std::string> stale;
    // A descriptor of its own, because closedir closes the one the listing was made from;
    // folder.fd() stays open, and its read position is not moved.
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (listing == nullptr) {
        if (fd >= 0) ::close(fd);
        fail_run(L"Cannot remove the old path lists in " + readable_path(folder.path()) + L": " +
                 reason());
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        // This test also drops "." and "..", and the names about to be written are kept out, so
        // the result holds only leftovers, in whatever order the folder yields them.
        if (!is_path_list_name(name) || names.count(name) != 0) continue;
        struct stat info;
        if (::fstatat(folder.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(info.st_mode)) {
            continue;
        }
        stale.push_back(name);
    }
    ::closedir(listing);
    return stale;
}

std::string path_in(const output_folder& folder, const std::string& name) {
    const std::string& path = folder.path();
    return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}
