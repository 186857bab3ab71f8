// The image tree's files cut into runs worked on side by side, each run holding whole units, and
// what a run of one directory's files adds to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/side_by_side.hpp"
#include "base/usable_cores.hpp"
#include "iso/bound_tree.hpp"
#include "iso/record_bounds.hpp"

namespace iso_bounds {

// Fewer files than this are worked on by one thread: a thread costs more than their records.
constexpr std::size_t files_per_run = std::size_t{1} << 16;

// Runs of files, run k from start[k] up to start[k + 1]: a unit's files are all in one run, so
// what a run adds to its units is its own.
struct file_runs {
    std::vector<std::size_t> start;

    std::size_t count() const { return start.size() - 1; }
};

// The tree's files in runs for the usable cores; in one run when whole is true (work that goes
// from unit to unit, as the data several units' names lead to).
inline file_runs unit_runs(const image_tree& tree, bool whole) {
    const std::size_t files = tree.files.size();
    const std::size_t cores = whole ? 1 : usable_cores();
    const std::size_t size = std::max(files_per_run, ceil_div(files, cores));
    file_runs runs;
    runs.start.push_back(0);
    for (std::size_t at = size; at < files; at += size) {
        std::size_t cut = std::max(at, runs.start.back());
        while (cut < files && tree.files[cut].unit == tree.files[cut - 1].unit) ++cut;
        if (cut < files && cut > runs.start.back()) runs.start.push_back(cut);
    }
    runs.start.push_back(files);
    return runs;
}

// Runs job(first, last, k) for every run k side by side.
template <typename job_type>
void for_file_runs(const file_runs& runs, const job_type& job) {
    run_side_by_side(runs.count(), std::min<std::size_t>(runs.count(), usable_cores()),
                     [&](std::size_t k) { job(runs.start[k], runs.start[k + 1], k); });
}

// Per run, what each stretch of one directory's files adds to it, in file order: the files of a
// directory mostly come one after another, so a run has few of them, and they are added to the
// directories on one thread once every run is done.
template <typename value>
struct dir_parts {
    std::vector<std::vector<std::pair<std::uint32_t, value>>> of_run;

    explicit dir_parts(const file_runs& runs) : of_run(runs.count()) {}
    // The value of dir's stretch in run k that file opens or goes on with.
    value& at(std::size_t k, std::uint32_t dir) {
        std::vector<std::pair<std::uint32_t, value>>& parts = of_run[k];
        if (parts.empty() || parts.back().first != dir) parts.emplace_back(dir, value{});
        return parts.back().second;
    }
};

}  // namespace iso_bounds
