// The "File too big for media" lines: the run ends on them, or with --skip_too_big goes on without
// those units.
#include "run_oversize.hpp"

#include <boost/format.hpp>
#include <string>

#include "run_disc_sizes.hpp"
#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// One "File too big for media: SIZE<TAB>PATH" line per unit larger than capacity.
std::wstring oversize_report(const std::vector<SourceItem>& units, std::uint64_t capacity) {
    std::wstring report;
    for (const SourceItem& unit : units) {
        if (unit.size > capacity) {
            report += (boost::wformat(L"File too big for media: %d\t%s") % unit.size %
                       readable_path(unit.path))
                          .str() +
                      L"\n";
        }
    }
    return report;
}

}  // namespace

void check_oversize(const std::vector<SourceItem>& units, const packed_units& packed,
                    const media_capacity& capacity) {
    if (packed.largest <= capacity.others) return;
    const std::wstring report = oversize_report(units, capacity.others);
    if (!report.empty()) end_run(1, console_stream::err, report + L"Aborting\n");
}

std::size_t leave_out_oversize(const command_line_values& values, std::vector<SourceItem>& units,
                               disc_contents& contents, run_set& set, run_capacity& capacity) {
    if (!values.skip_too_big) return 0;
    std::size_t left_out = 0;
    for (;;) {
        // With --iso the check runs on a sized copy: plan_disc_sizes sizes the units that stay.
        std::vector<SourceItem> sized;
        run_capacity sized_capacity = capacity;
        if (values.iso) {
            sized = units;
            size_for_discs(values, sized, contents, sized_capacity);
        }
        const std::vector<SourceItem>& judged = values.iso ? sized : units;
        const std::uint64_t largest_fit = sized_capacity.usable.others;
        const std::wstring report = oversize_report(judged, largest_fit);
        if (report.empty()) break;
        console_err() << report << std::flush;
        std::size_t kept = 0;
        std::vector<bool> keep(units.size(), false);
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (judged[i].size > largest_fit) continue;
            keep[i] = true;
            if (kept != i) units[kept] = units[i];
            ++kept;
        }
        if (!contents.unit_node.empty()) keep_units(contents, keep);
        keep_set_units(set, capacity, keep);
        left_out += units.size() - kept;
        units.resize(kept);
        if (!values.iso) break;
    }
    return left_out;
}
