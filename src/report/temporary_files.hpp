// The run's temporary files, removed when SIGHUP, SIGINT or SIGTERM ends the run.
#pragma once

#include <cstddef>
#include <string>

// Keeps name (a file in the folder open as folder_fd) in the table the signal handler removes;
// the first call installs the handler for each of the three signals the process does not ignore.
// The handler removes every file kept, restores the signal's default action and raises it again,
// so the run ends with the status a shell shows as 128 + the signal. folder_fd must stay open
// until the file is forgotten. Returns the file's slot.
std::size_t keep_temporary(int folder_fd, const std::string& name);
// The file is gone or renamed into place: the handler leaves its name alone.
void forget_temporary(std::size_t slot);

// While one is alive a signal waits: the set's renames are not cut in the middle. At its end a
// signal that came meanwhile ends the run as above.
class signals_held {
  public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
};
