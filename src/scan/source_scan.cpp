// The folder scans and the folder total, as visitors of the folder walk.
#include "scan/source_scan.hpp"

#include <algorithm>

#include "scan/memory_ahead.hpp"
#include "scan/path_store.hpp"
#include "scan/walk_progress.hpp"
#include "text/text.hpp"

namespace fs = boost::filesystem;

namespace {

// The units' vector starts with room for a million units and grows by four times rather than the
// library's two: each growth moves every unit into a block the system maps afresh (the faults of
// its pages are a good part of a large scan's system time, and the move on the walk's thread held
// both blocks at once), while the part of a block not yet written takes no memory.
constexpr std::size_t units_growth = 4;
constexpr std::size_t first_units_reserved = std::size_t{1} << 20;
// From this many units on, a helper faults in the records' pages ahead of the walk, this many
// units at a time: never much more than the units written take memory.
constexpr std::size_t populated_units = std::size_t{1} << 15;

class total_visitor : public walk_visitor {
  public:
    void file(const walk_entry& entry) override { total = add_saturating(total, entry.size); }
    bool enter(const walk_entry&) override { return true; }
    void leave(const walk_entry&) override {}
    std::uint64_t total = 0;
};

}  // namespace

std::size_t unit_forming_visitor::start_unit(const walk_entry& entry, std::uint64_t size) {
    if (units_.size() == units_.capacity()) {
        units_.reserve(std::max(first_units_reserved, units_.capacity() * units_growth));
        populated_end_ = 0;
    }
    units_.emplace_back(SourceItem{process_paths().keep(entry.path, entry.relative_start), size});
    const std::size_t unit = units_.size() - 1;
    if (unit % populated_units == 0 && unit > 0) {
        // The records a step ahead, and this step's too where none were asked for yet (the
        // first step, or the first in a grown block): asked for only as they are reached, the
        // helper (on a loaded machine woken milliseconds late) fell behind this thread.
        const std::size_t from = std::max(unit + 1, populated_end_);
        const std::size_t to = std::min(units_.capacity(), unit + 2 * populated_units);
        if (to > from) populate_ahead(units_.data() + from, (to - from) * sizeof(SourceItem));
        populated_end_ = std::max(populated_end_, to);
    }
    if (files_ != nullptr) record_unit(*files_, entry);
    unit_started(entry, unit);
    return unit;
}

void unit_forming_visitor::walk_done() {
    if (populated_end_ > units_.size()) {
        give_back(units_.data() + units_.size(),
                  (populated_end_ - units_.size()) * sizeof(SourceItem));
    }
    populated_end_ = 0;
    process_paths().walk_done();
}

void unit_forming_visitor::file(const walk_entry& entry) {
    if (!totals_.empty()) totals_.back().bytes = add_saturating(totals_.back().bytes, entry.size);
    if (open_ != no_open_unit) {
        units_[open_].size = add_saturating(units_[open_].size, entry.size);
        if (files_ != nullptr) record_inside(*files_, open_, entry);
        inside_unit(entry, open_);
        return;
    }
    unit_complete(start_unit(entry, entry.size));
}

void unit_forming_visitor::unit_complete(std::size_t unit) {
    if (sink_ != nullptr) sink_->unit_ready(units_[unit].size);
    unit_done(unit);
}

bool unit_forming_visitor::enter(const walk_entry& entry) {
    const bool at_units = depth_ != 0 && entry.depth >= depth_;
    const bool split = at_units && open_ == no_open_unit && splits(entry);
    if (split_ != nullptr) total_entered(entry, split);
    if (open_ != no_open_unit) {
        inside_unit(entry, open_);
    } else if (at_units && !split) {
        open_ = start_unit(entry, 0);
        open_depth_ = entry.depth;
    } else {
        folder_above(entry);
    }
    return true;
}

void unit_forming_visitor::leave(const walk_entry& entry) {
    if (split_ != nullptr) total_left(entry);
    folder_left(entry);
    if (open_ != no_open_unit && entry.depth == open_depth_) {
        unit_complete(open_);
        open_ = no_open_unit;
    }
}

bool unit_forming_visitor::splits(const walk_entry& entry) const {
    return split_ != nullptr && split_->folders.count(entry.path) != 0;
}

void unit_forming_visitor::total_entered(const walk_entry& entry, bool split) {
    folder_total total;
    if (split) {
        total.split_at = split_->split.size();
        split_->split.push_back(split_folder{entry.path, 0});
    }
    totals_.push_back(total);
}

void unit_forming_visitor::total_left(const walk_entry& entry) {
    const folder_total total = totals_.back();
    totals_.pop_back();
    if (!totals_.empty()) totals_.back().bytes = add_saturating(totals_.back().bytes, total.bytes);
    if (total.split_at != no_open_unit) split_->split[total.split_at].size = total.bytes;
    const bool at_units = depth_ != 0 && entry.depth >= depth_;
    if (at_units && total.bytes > split_->limit && total.split_at == no_open_unit &&
        split_->folders.count(entry.path) == 0) {
        split_->found.push_back(entry.path);
    }
}

void unit_forming_visitor::other(const walk_entry& entry) {
    if (open_ != no_open_unit) inside_unit(entry, open_);
}

void unit_forming_visitor::passed_by(const walk_entry& entry) {
    if (open_ != no_open_unit) passed_inside_unit(entry, open_);
}

fs::path folder_path(const std::wstring& text) {
    return fs::path(encode_utf8(text));
}

void add_folder(std::vector<SourceItem>& units, const fs::path& folder, const walk_options& options,
                std::size_t depth, unit_split* split, unit_files* files, unit_sink* sink) {
    if (files != nullptr) record_source_root(*files, units.size(), folder.native());
    unit_forming_visitor visitor(units, depth, split, files, sink);
    walk_with_progress(folder.native(), options, visitor);
    visitor.walk_done();
}

void add_recursive_folder(std::vector<SourceItem>& units, const fs::path& folder,
                          const walk_options& options, unit_files* files, unit_sink* sink) {
    if (files != nullptr) record_source_root(*files, units.size(), folder.native());
    unit_forming_visitor visitor(units, 0, nullptr, files, sink);
    walk_with_progress(folder.native(), options, visitor);
    visitor.walk_done();
}

std::uint64_t folder_size(const fs::path& folder, const walk_options& options) {
    total_visitor visitor;
    walk_with_progress(folder.native(), options, visitor);
    return visitor.total;
}

void add_folder(std::vector<SourceItem>& units, const fs::path& folder) {
    add_folder(units, folder, walk_options{}, 1);
}

void add_recursive_folder(std::vector<SourceItem>& units, const fs::path& folder) {
    add_recursive_folder(units, folder, walk_options{});
}

std::uint64_t folder_size(const fs::path& folder) {
    return folder_size(folder, walk_options{});
}
