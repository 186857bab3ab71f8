// Files replaced as one set: every member is written completely to a temporary file beside its
// name first; only then are they renamed into place, the stale names removed before the last
// members. Until then the old files stay as they were, and a failure or a signal removes every
// temporary file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/output_folder.hpp"

// Where a commit stopped: the name it could not rename into place, or the stale name it could not
// remove, and errno's value then.
struct set_failure {
    bool failed = false;
    bool removing = false;
    std::string name;
    int error = 0;
};

class file_set {
  public:
    file_set() = default;
    ~file_set();  // removes every temporary file that was not renamed into place
    file_set(const file_set&) = delete;
    file_set& operator=(const file_set&) = delete;

    // A new member: a temporary file beside name in folder (which must outlive the set), with the
    // mode of the regular file it replaces, else 0666 less the umask. A last member (the report)
    // is renamed after the stale names are removed. The stream to write it; nullptr with errno
    // set when the temporary file cannot be made.
    std::FILE* add(const output_folder& folder, const std::string& name, bool last = false);
    // Flushes, syncs and closes the member's stream; false with errno set when that failed or
    // written is false (errno as the caller left it).
    bool finish(std::FILE* file, bool written);
    // name in folder is removed (unless it is gone already) when the set is committed.
    void remove_stale(const output_folder& folder, const std::string& name);
    // Renames every member into place, in the order added, the last ones after the stale names
    // are removed; signals wait until it is done. Every member must be finished.
    set_failure commit();

  private:
    struct member {
        const output_folder* folder;
        std::string name;
        std::string temporary;
        std::size_t slot;  // in the signal handler's table
        std::FILE* file;
        bool last;
        bool in_place;  // renamed
    };
    bool rename_members(bool last, set_failure& failure);

    std::vector<member> members_;
    std::vector<std::pair<const output_folder*, std::string>> stale_;
};
