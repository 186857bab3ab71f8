// The set's name and date, the space its own files take on every disc, and their content once the
// layout is settled.
#include "run_set.hpp"

#include <limits.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <unordered_set>

#include "cli/version_text.hpp"
#include "iso/exact_tree.hpp"
#include "iso/path_list.hpp"
#include "report/disc_index.hpp"
#include "report/media_layout.hpp"
#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "scan/unit_list.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// The index's lines are charged to their units as bytes, and the rest of its last sector here;
// the two files' records may each add a sector to the root's extent in the ISO tree, in the
// Joliet tree and in its Rock Ridge continuation area.
constexpr std::uint64_t index_rounding_sectors = 1;
constexpr std::uint64_t root_growth_sectors = 3;

fs::path working_folder() {
    boost::system::error_code error;
    fs::path base = fs::current_path(error);
    if (error) fail_run(L"Cannot read the current folder: " + decode_utf8(error.message()));
    return base;
}

// Where an image tool reads the catalogue from: the file a link at its name leads to (the one the
// catalogue replaces; the tools would store the link itself), else its name made absolute.
std::string disc_source(const std::string& path, const fs::path& base) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return fs::absolute(path, base).string();
    std::string resolved = real;
    std::free(real);
    return resolved;
}

std::int64_t set_date() {
    const char* given = std::getenv("SOURCE_DATE_EPOCH");
    if (given == nullptr) return static_cast<std::int64_t>(std::time(nullptr));
    const std::string text = given;
    std::int64_t seconds = 0;
    bool valid = !text.empty() && text.size() <= 18;  // far from the limit of 64 bits
    for (const char c : text) {
        valid = valid && c >= '0' && c <= '9';
        seconds = seconds * 10 + (c - '0');
    }
    if (!valid) {
        fail_run(L"SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not '" +
                 readable_path(text) + L"'");
    }
    return seconds;
}

// The name a set takes when no --label names it.
std::string default_set_name(const command_line_values& values) {
    for (const auto* folders : {&values.folders, &values.rfolders}) {
        if (!folders->empty()) {
            return name_from_folder(
                resolved_folder_name(folder_path(decode_utf8(folders->front())).native()));
        }
    }
    if (values.list.empty() || values.list == "-") return name_from_folder("");
    std::string name = fs::path(values.list).filename().string();
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0) name.resize(dot);
    return name_from_folder(name);
}

// The folded first names of every unit's place: the names taken at a disc's root.
std::unordered_set<std::string> root_names(const std::vector<SourceItem>& units,
                                           const unit_files& files) {
    std::unordered_set<std::string> taken;
    std::string place;
    for (std::size_t u = 0; u < units.size(); ++u) {
        unit_place(units, files, u, place);
        taken.insert(folded_name(place.substr(0, place.find('/'))));
    }
    return taken;
}

void check_listed_places(const command_line_values& values, const std::vector<SourceItem>& units,
                         const unit_files& files) {
    for (std::size_t u = files.listed_start; u < units.size(); ++u) {
        if (listed_place(units[u].path).empty()) {
            fail_unit_list_line(decode_utf8(values.list), u - files.listed_start + 1,
                                L"the path gives no place on a disc (no name, or \"..\")");
        }
    }
}

// Every medium's share of the set's files in its image, bounded for any layout of these units:
// every disc number, and the media count, counted as the units' count plus one (no layout has
// more media); whole sectors, and the root's records.
std::uint64_t set_files_bound(const command_line_values& values, const run_set& set,
                              const std::vector<SourceItem>& units, const run_capacity& capacity) {
    const disc_number most_media = static_cast<disc_number>(
        std::min<std::size_t>(units.size() + 1, std::numeric_limits<disc_number>::max()));
    catalogue_header header = make_catalogue_header(values, set, capacity);
    header.media = most_media;
    const std::uint64_t catalogue = catalogue_bytes(
        header, units, set.files, std::vector<disc_number>(units.size(), most_media));
    const std::uint64_t heading =
        disc_index_heading(set.set, version_number(), most_media, most_media).size();
    const std::uint64_t sectors =
        sectors_of(catalogue) + sectors_of(heading) + index_rounding_sectors + root_growth_sectors;
    return sectors * 2048;
}

}  // namespace

run_set name_the_set(const command_line_values& values) {
    run_set set;
    if (!values.label.empty() && !is_printable_name(values.label)) {
        fail_run(L"the set's name must be printable text, not '" + readable_path(values.label) +
                 L"'");
    }
    set.set.name = values.label.empty() ? default_set_name(values) : values.label;
    set.set.created = set_date();
    set.catalogue = !values.catalogue.empty();
    set.on_discs = set.catalogue && (!values.path_lists.empty() || !values.images.empty());
    set.labelled = set.catalogue || !values.label.empty();
    return set;
}

void plan_set_files(const command_line_values& values, const std::vector<SourceItem>& units,
                    run_set& set, run_capacity& capacity) {
    if (!set.catalogue) return;
    check_listed_places(values, units, set.files);
    if (!set.on_discs) return;
    const std::unordered_set<std::string> taken = root_names(units, set.files);
    set.set.catalogue_name = free_root_name(catalogue_disc_name, taken);
    set.set.index_name = free_root_name(index_disc_name, taken);
    set_file_costs& costs = capacity.set_files;
    costs.per_unit = index_line_bytes(units, set.files);
    costs.per_medium = set_files_bound(values, set, units, capacity);
    if (capacity.for_units().others == 0) {
        fail_run(L"Media size too small for the set's catalogue and index (" +
                 std::to_wstring(costs.per_medium) + L" bytes on every medium)");
    }
}

void keep_set_units(run_set& set, run_capacity& capacity, const std::vector<bool>& keep) {
    if (!set.catalogue) return;
    keep_unit_files(set.files, keep);
    std::vector<std::uint64_t>& per_unit = capacity.set_files.per_unit;
    if (per_unit.empty()) return;
    std::size_t kept = 0;
    for (std::size_t u = 0; u < keep.size(); ++u) {
        if (keep[u]) per_unit[kept++] = per_unit[u];
    }
    per_unit.resize(kept);
}

void settle_set_files(const command_line_values& values, const packed_units& packed,
                      const std::vector<SourceItem>& units, run_set& set, run_capacity& capacity) {
    if (!set.catalogue) return;
    const std::vector<std::uint64_t>& order = packed.unit_numbers;
    const std::vector<medium_span> media =
        replay_spans(order, units, capacity.usable, capacity.spaces);
    set.media = media.size();
    set.medium_of.assign(units.size(), 0);
    for (std::size_t m = 0; m < media.size(); ++m) {
        for (std::size_t k = media[m].begin; k < media[m].end; ++k) {
            set.medium_of[order[k]] = static_cast<disc_number>(m + 1);
        }
    }
    if (!set.on_discs) return;
    set.catalogue_size = catalogue_bytes(make_catalogue_header(values, set, capacity), units,
                                         set.files, set.medium_of);
    const fs::path base = working_folder();
    const std::string catalogue = disc_source(values.catalogue, base);
    const fs::path lists = fs::absolute(values.path_lists, base);
    const std::vector<std::size_t> starts = inside_starts(set.files);
    set.indexes.assign(media.size(), std::string());
    capacity.set_files.root_files.assign(media.size(), {});
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (media[m].begin == media[m].end) continue;
        const auto at = [&](std::size_t k) {
            return order.begin() + static_cast<std::ptrdiff_t>(k);
        };
        set.indexes[m] = disc_index_text(
            set.set, version_number(), m + 1, media.size(), units, set.files, starts,
            std::vector<std::uint64_t>(at(media[m].begin), at(media[m].end)));
        const std::string index =
            (lists / medium_file_name(m + 1, media.size(), ".index")).string();
        capacity.set_files.root_files[m] = {{set.set.catalogue_name, catalogue, set.catalogue_size},
                                            {set.set.index_name, index, set.indexes[m].size()}};
    }
}

catalogue_header make_catalogue_header(const command_line_values& values, const run_set& set,
                                       const run_capacity& capacity) {
    catalogue_header header;
    header.set = set.set;
    header.version = version_number();
    header.arguments = values.arguments;
    header.working_folder = working_folder().string();
    header.capacity = capacity.media;
    header.media = set.media;
    header.iso = values.iso;
    return header;
}
