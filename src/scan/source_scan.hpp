// Source scanning: folders into packing units (single files, or whole sub-folders with their
// total).
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "base/saturating_sum.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_files.hpp"
#include "scan/unit_sink.hpp"
#include "scan/unit_split.hpp"
#include "walk/walk_options.hpp"
#include "walk/walk_visitor.hpp"

// Forms units from a walk as both scans do: with depth 0 every regular file is a unit
// (add_recursive_folder); with depth d > 0 (add_folder) each entry d levels down is one, a folder
// there with its whole tree (saturating), and so is each file above that depth. A visitor that
// also records what each unit holds derives from it and follows the steps through the hooks.
// With split, a folder of split->folders at depth d or below is walked as a folder above the
// units, so each of its entries is a unit as one at depth d would be; and every folder at depth d
// or below is totalled, those above split->limit noted in split->found, those it split in
// split->split. With files, each unit and each file inside a folder unit is recorded there as it
// is met. With sink, each unit goes there as soon as its size is final.
class unit_forming_visitor : public walk_visitor {
  public:
    unit_forming_visitor(std::vector<SourceItem>& units, std::size_t depth,
                         unit_split* split = nullptr, unit_files* files = nullptr,
                         unit_sink* sink = nullptr)
        : units_(units), depth_(depth), split_(split), files_(files), sink_(sink) {}
    void file(const walk_entry& entry) final;
    bool enter(const walk_entry& entry) final;
    void leave(const walk_entry& entry) final;
    void other(const walk_entry& entry) final;
    void passed_by(const walk_entry& entry) final;
    // The walk is done: the memory faulted in ahead for units that did not come goes back.
    void walk_done();

  protected:
    // entry starts unit (a file's unit is done at once, a folder's when the walk leaves it).
    virtual void unit_started(const walk_entry&, std::size_t) {}
    // entry lies inside the open folder unit.
    virtual void inside_unit(const walk_entry&, std::size_t) {}
    // The walk passed entry by inside the open folder unit.
    virtual void passed_inside_unit(const walk_entry&, std::size_t) {}
    // A folder above the units' depth: walked, but no unit.
    virtual void folder_above(const walk_entry&) {}
    // The walk leaves a folder, before the unit it ends (if any) is done.
    virtual void folder_left(const walk_entry&) {}
    virtual void unit_done(std::size_t) {}

  private:
    static constexpr std::size_t no_open_unit = static_cast<std::size_t>(-1);
    // A folder being walked, while split is given: the bytes met below it so far, and where it
    // stands in split->split when it is split.
    struct folder_total {
        std::uint64_t bytes = 0;
        std::size_t split_at = no_open_unit;
    };
    std::size_t start_unit(const walk_entry& entry, std::uint64_t size);
    bool splits(const walk_entry& entry) const;
    void total_entered(const walk_entry& entry, bool split);
    void total_left(const walk_entry& entry);
    void unit_complete(std::size_t unit);
    std::vector<SourceItem>& units_;
    std::size_t depth_;
    unit_split* split_;
    unit_files* files_;
    unit_sink* sink_;
    std::size_t open_ = no_open_unit;
    std::size_t open_depth_ = 0;
    std::size_t populated_end_ = 0;  // the units' records faulted in ahead end here
    std::vector<folder_total> totals_;
};

// The command-line text of a folder as a path: its UTF-8 bytes as typed. On POSIX a backslash is an
// ordinary file-name character, so nothing is converted.
boost::filesystem::path folder_path(const std::wstring& text);

// All three walk as walk_folder does (links count as their targets, each folder is walked once
// per call, a failure ends the run naming the path and the reason; units appended before it
// stay). Paths are the folder value, one "/" (none when the value ends in "/"), then the names
// below it. With files, each unit is recorded there too, and the folder's resolved name as the
// root of their places. With sink, each unit goes there as soon as its size is final.

// Appends a unit for each entry depth levels below folder (1: directly inside): a regular file,
// or a sub-folder sized by its whole tree; a regular file above that depth is a unit of its own.
// With split, as unit_forming_visitor splits and notes folders.
void add_folder(std::vector<SourceItem>& units, const boost::filesystem::path& folder,
                const walk_options& options, std::size_t depth, unit_split* split = nullptr,
                unit_files* files = nullptr, unit_sink* sink = nullptr);
void add_folder(std::vector<SourceItem>& units, const boost::filesystem::path& folder);
// Appends one unit per regular file at any depth below folder: depth first, pre-order, each
// folder's entries in the options' order.
void add_recursive_folder(std::vector<SourceItem>& units, const boost::filesystem::path& folder,
                          const walk_options& options, unit_files* files = nullptr,
                          unit_sink* sink = nullptr);
void add_recursive_folder(std::vector<SourceItem>& units, const boost::filesystem::path& folder);
// The total size of all regular files at any depth below folder, saturating at saturated_size.
std::uint64_t folder_size(const boost::filesystem::path& folder, const walk_options& options);
std::uint64_t folder_size(const boost::filesystem::path& folder);
