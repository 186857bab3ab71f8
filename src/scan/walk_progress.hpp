// The status line while folders are walked: files met, their bytes and the folder being read,
// counted over every walk of the run.
#pragma once

#include <string>

#include "walk/folder_walk.hpp"

// Redraws the status line, when it is due, with the run's tally and folder (path bytes).
void show_walk_progress(const std::string& folder);

// Passes every call on to inner, counts the files and redraws the status line when it is due.
class walk_progress_visitor : public walk_visitor {
  public:
    explicit walk_progress_visitor(walk_visitor& inner) : inner_(inner) {}
    void file(const walk_entry& entry) override;
    bool enter(const walk_entry& entry) override;
    void leave(const walk_entry& entry) override { inner_.leave(entry); }
    void other(const walk_entry& entry) override { inner_.other(entry); }

  private:
    walk_visitor& inner_;
};
