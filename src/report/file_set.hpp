// Files replaced as one set: every member is written completely to a temporary file beside its
// name first; only then are they renamed into place, the stale names removed before the last
// members. Until then the old files stay as they were, and a failure or a signal removes every
// temporary file.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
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

// When a member is renamed into place: the early ones, then the stale names are removed, then
// the later ones, then the last ones, each in the order added.
enum class set_order { early, later, last };

// One thread adds the members; other threads may write them and call read_back and finish for
// them meanwhile, each for members of its own. remove_stale, commit and the destructor only
// while no other thread uses the set.
class file_set {
  public:
    file_set() = default;
    ~file_set();  // removes every temporary file that was not renamed into place
    file_set(const file_set&) = delete;
    file_set& operator=(const file_set&) = delete;

    // A new member: a temporary file beside name in folder (which must outlive the set), with the
    // mode of the regular file it replaces, else 0666 less the umask. The stream to write it;
    // nullptr with errno set when the temporary file cannot be made.
    std::FILE* add(const output_folder& folder, const std::string& name,
                   set_order order = set_order::early);
    // The member's temporary file opened anew for reading, what was written so far flushed; -1
    // with errno set when it cannot be.
    int read_back(std::FILE* file);
    // Flushes, syncs and closes the member's stream; false with errno set when that failed or
    // written is false (errno as the caller left it).
    bool finish(std::FILE* file, bool written);
    // name in folder is removed (unless it is gone already) when the set is committed.
    void remove_stale(const output_folder& folder, const std::string& name);
    // Renames every member into place, in the order added, the last ones after the stale names
    // are removed; signals wait until it is done. Every member must be finished. A large file a
    // member replaces is let go on a helper thread, which frees its blocks off the caller's path.
    set_failure commit();

  private:
    struct member {
        const output_folder* folder;
        std::string name;
        std::string temporary;
        std::size_t slot;  // in the signal handler's table
        std::FILE* file;
        set_order order;
        bool in_place;        // renamed
        bool replaces_large;  // a large regular file, when it was added
    };
    set_failure rename_all();
    bool rename_members(set_order order, set_failure& failure);
    member* member_of(std::FILE* file);
    void let_replaced_go();

    std::mutex mutex_;            // over members_ while several threads use the set
    std::deque<member> members_;  // a member stays where it is while others are added
    std::vector<int> replaced_;   // the large files the renames replaced, held open
    std::vector<std::pair<const output_folder*, std::string>> stale_;
};
