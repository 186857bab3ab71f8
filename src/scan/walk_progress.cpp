// Counts what the walks meet and shows it on the status line.
#include "scan/walk_progress.hpp"

#include <cstdint>

#include "base/saturating_sum.hpp"
#include "text/progress_line.hpp"
#include "text/text.hpp"
#include "walk/folder_walk.hpp"

namespace {

// Over the whole run: the line shows how far the collection as a whole has come.
struct walk_tally {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

walk_tally& tally() {
    static walk_tally instance;
    return instance;
}

}  // namespace

void show_walk_progress(const std::string& folder) {
    if (!progress_due()) return;
    report_progress(scan_progress_text(tally().files, tally().bytes, decode_utf8(folder)));
}

void walk_progress_visitor::file(const walk_entry& entry) {
    ++tally().files;
    tally().bytes = add_saturating(tally().bytes, entry.size);
    inner_.file(entry);
    if (!progress_due()) return;
    const std::size_t slash = entry.path.rfind('/');
    show_walk_progress(slash == std::string::npos ? entry.path : entry.path.substr(0, slash));
}

bool walk_progress_visitor::enter(const walk_entry& entry) {
    const bool walk = inner_.enter(entry);
    show_walk_progress(entry.path);
    return walk;
}

void walk_with_progress(const std::string& top, const walk_options& options,
                        walk_visitor& visitor) {
    if (progress_line_on()) {
        walk_progress_visitor shown(visitor);
        walk_folder(top, options, shown);
        return;
    }
    walk_folder(top, options, visitor);
}
