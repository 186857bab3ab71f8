// The status line while folders are walked: files met, their bytes and the folder being read,
// counted over every walk of the run.
#pragma once

#include <string>

#include "walk/walk_options.hpp"
#include "walk/walk_visitor.hpp"

// Redraws the status line, when it is due, with the run's tally and folder (path bytes).
void show_walk_progress(const std::string& folder);

// walk_folder, with visitor wrapped in a walk_progress_visitor while the status line is on: the
// scans walk through this, so the line counts everything they meet.
void walk_with_progress(const std::string& top, const walk_options& options, walk_visitor& visitor);

// Passes every call on to inner, counts the files and redraws the status line when it is due.
class walk_progress_visitor : public walk_visitor {
  public:
    explicit walk_progress_visitor(walk_visitor& inner) : inner_(inner) {}
    void file(const walk_entry& entry) override;
    bool enter(const walk_entry& entry) override;
    void leave(const walk_entry& entry) override { inner_.leave(entry); }
    void other(const walk_entry& entry) override { inner_.other(entry); }
    void passed_by(const walk_entry& entry) override { inner_.passed_by(entry); }

  private:
    walk_visitor& inner_;
};
