// The files of every unit as the scans met them, and their places on a disc.
#include "scan/unit_files.hpp"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "run_exit.hpp"
#include "scan/path_store.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

// Records units and the files inside them, then derives where each unit lands on a disc. Recording
// appends in walk order and later steps rely on that: the start table needs the inside files
// grouped by unit, and a walked unit's place begins with the name of the last root at or before
// it. Leaving units out therefore renumbers the inside files, the roots and the start of the
// listed units together.
std::string resolved_folder_name(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        fail_run(L"cannot resolve folder '" + readable_path(folder) + L"': " +
                 decode_utf8(std::strerror(errno)));
    }
    const std::string path = resolved;
    std::free(resolved);
    // "/data/photos" gives "photos"; in "/" the slash is the last character, so the name is empty.
    return path.substr(path.rfind('/') + 1);
}

void record_source_root(unit_files& files, std::size_t first_unit, const std::string& folder) {
    files.roots.push_back({first_unit, resolved_folder_name(folder)});
}

namespace {

// The facts grow as the units' vector does (source_scan.cpp): by four times, so that a million
// units move few times.
constexpr std::size_t facts_growth = 4;
constexpr std::size_t first_facts_reserved = 1024;

void add_fact(unit_files& files, const unit_fact& fact, bool is_folder) {
    if (files.units.size() == files.units.capacity()) {
        // The lower bound also covers the first call, where four times a capacity of 0 would still
        // be 0.
        files.units.reserve(std::max(first_facts_reserved, files.units.capacity() * facts_growth));
    }
    files.units.push_back(fact);
    files.folder_units.push_back(is_folder);
}

}  // namespace

void record_unit(unit_files& files, const walk_entry& entry) {
    const bool is_folder = entry.kind == entry_kind::folder;
    add_fact(files, {is_folder ? 0 : entry.size, entry.modified}, is_folder);
}

void record_inside(unit_files& files, std::size_t unit, const walk_entry& entry) {
    files.inside.push_back(
        {unit, process_paths().keep(entry.path, entry.relative_start), entry.size, entry.modified});
}

void record_listed_unit(unit_files& files, std::uint64_t size, std::int64_t modified,
                        bool is_folder) {
    add_fact(files, {size, modified}, is_folder);
}

void keep_unit_files(unit_files& files, const std::vector<bool>& keep) {
    std::vector<std::size_t> renumbered(keep.size());
    std::size_t kept = 0;
    for (std::size_t u = 0; u < keep.size(); ++u) {
        // Set for dropped units too, which then map to the next kept one: roots and listed_start
        // need that when their own first unit goes. Keep 1, 0, 0, 1 gives 0, 1, 1, 1, so a root
        // that began at unit 1 now begins at the former unit 3.
        renumbered[u] = kept;
        if (!keep[u]) continue;
        files.units[kept] = files.units[u];
        files.folder_units[kept] = files.folder_units[u];
        ++kept;
    }
    files.units.resize(kept);
    files.folder_units.resize(kept);
    std::size_t inside = 0;
    for (const inside_file& file : files.inside) {
        if (!keep[file.unit]) continue;
        files.inside[inside] = file;
        files.inside[inside++].unit = renumbered[file.unit];
    }
    files.inside.resize(inside);
    for (source_root& root : files.roots) {
        root.first_unit = root.first_unit < keep.size() ? renumbered[root.first_unit] : kept;
    }
    files.listed_start = files.listed_start < keep.size() ? renumbered[files.listed_start] : kept;
}

std::vector<std::size_t> inside_starts(const unit_files& files) {
    if (files.inside.empty()) return {};
    std::vector<std::size_t> starts(files.units.size() + 1, 0);
    for (const inside_file& file : files.inside) ++starts[file.unit + 1];
    // Counts were stored one slot late, so the running sum turns them into starts: units with 2, 0
    // and 1 files give 0, 2, 0, 1, then 0, 2, 2, 3.
    for (std::size_t u = 0; u < files.units.size(); ++u) starts[u + 1] += starts[u];
    return starts;
}

std::string listed_place(std::string_view path) {
    std::string place;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        // One ".." voids the whole path, even where it would stay inside: "a/../b" gives an empty
        // place, not "b".
        if (name == "..") return std::string();
        if (!name.empty() && name != ".") {
            if (!place.empty()) place += '/';
            place.append(name);
        }
        start = end + 1;
    }
    return place;
}

void unit_place(const std::vector<SourceItem>& units, const unit_files& files, std::size_t unit,
                std::string& place) {
    place.clear();
    const stored_path& path = units[unit].path;
    if (unit >= files.listed_start) {
        place = listed_place(path);
        return;
    }
    // The last folder value whose units begin at or before this one.
    const auto root =
        std::upper_bound(files.roots.begin(), files.roots.end(), unit,
                         [](std::size_t u, const source_root& r) { return u < r.first_unit; });
    // When several roots share a first unit, the last is picked, as the earlier ones had no units:
    // with starts 0, 5, 5, unit 5 takes the third.
    if (root != files.roots.begin() && !std::prev(root)->name.empty()) {
        place = std::prev(root)->name;
        place += '/';
    }
    // substr throws when its start lies past the end, so the start is capped at the path's size.
    place.append(path.view().substr(std::min(path.relative_start(), path.size())));
}
