// Files replaced whole: written to a temporary file beside the target, then renamed into place.
#pragma once

#include <cstdio>
#include <string>

// A file being written in place of another. file is nullptr when it could not be opened.
struct file_replacement {
    std::FILE* file = nullptr;
    std::string temporary;  // empty when the target is written in place
    std::string target;
};

// Opens a temporary file in the target's folder, with the mode the target has (or a new file's
// mode). A target that exists and is not a regular file (a device, a pipe) is opened and
// written in place: there is nothing to replace. errno tells why when file is nullptr.
file_replacement open_replacement(const std::string& target);
// Flushes and closes the file; when written is true and that succeeded, renames it over the
// target. Returns false (errno set) when anything failed; the temporary file is then removed
// and the target is as it was.
bool finish_replacement(file_replacement& replacement, bool written);
// The whole of bytes as the new content of target; false (errno set) when it failed.
bool replace_file(const std::string& target, const std::string& bytes);
