// The text of each disc's index.
#include "report/disc_index.hpp"

#include <algorithm>

#include "text/readable_text.hpp"
#include "text/utc_time.hpp"

namespace {

// Both the size count and the index text get their lines here, so the two cannot drift apart.
// place is scratch space the caller keeps from unit to unit.
void append_lines(std::string& out, const std::vector<SourceItem>& units, const unit_files& files,
                  const std::vector<std::size_t>& starts, std::size_t unit, std::string& place) {
    for_each_unit_file(units, files, starts, unit, place, [&out](const unit_file_view& file) {
        append_readable_path(out, file.place);
        out += '\n';
    });
}

}  // namespace

// The length can differ between discs of one set: "disc 9 of 17" is a byte shorter than "disc 10
// of 17". A size taken for one number does not hold for another.
std::string disc_index_heading(const disc_set& set, const std::string& version, std::size_t number,
                               std::size_t count) {
    std::string text = set.name + ", " + disc_of(number, count) + " (label \"" +
                       volume_label(set.name, number, count) + "\")\nMade ";
    append_utc_time(text, set.created);
    text += " by trevisk " + version + ".\n";
    text += "The catalogue of the whole set is " + set.catalogue_name +
            "; to find the disc that holds a file:\n    trevisk --where PATTERN " +
            set.catalogue_name + "\n\nFiles on this disc:\n";
    return text;
}

// The heading's size plus these values for a disc's units is the exact size of its index.
std::vector<std::uint64_t> index_line_bytes(const std::vector<SourceItem>& units,
                                            const unit_files& files) {
    const std::vector<std::size_t> starts = inside_starts(files);
    std::vector<std::uint64_t> bytes(units.size());
    std::string lines, place;
    for (std::size_t u = 0; u < units.size(); ++u) {
        // Emptied for each unit, so that the size below is that unit's alone.
        lines.clear();
        append_lines(lines, units, files, starts, u, place);
        bytes[u] = lines.size();
    }
    return bytes;
}

std::string disc_index_text(const disc_set& set, const std::string& version, std::size_t number,
                            std::size_t count, const std::vector<SourceItem>& units,
                            const unit_files& files, const std::vector<std::size_t>& starts,
                            std::vector<std::uint64_t> on_disc) {
    // Unit numbers follow collection order, so sorting them restores it: 7, 2, 5 is listed as 2,
    // 5, 7. on_disc is a copy, and the caller's order stays untouched.
    std::sort(on_disc.begin(), on_disc.end());
    std::string text = disc_index_heading(set, version, number, count), place;
    for (const std::uint64_t unit : on_disc) {
        append_lines(text, units, files, starts, static_cast<std::size_t>(unit), place);
    }
    return text;
}
