// The file the user names for the report (--output): where it is replaced whole, or the device
// it is written to in place.
#pragma once

#include <string>

#include "report/output_folder.hpp"

struct report_target {
    std::string path;       // as the user gave it
    bool in_place = false;  // a device or a pipe (/dev/null, /dev/stdout): written as it is
    output_folder folder;   // otherwise: the folder of the file replaced, open
    std::string name;       // and the file's name in it
};

// Resolves path once. A regular file, or a new name, is replaced in its folder. A link to an
// existing file is followed as opening the name follows it (the system's checks on links in
// shared folders included), and the file it leads to is replaced, in the folder it lies in, by
// its name there. A device or pipe, also through a link, is written in place. A folder, a link
// that leads nowhere or into a loop, or a folder that cannot be opened refuses it: reason tells
// why, and the target's folder is not open.
report_target resolve_report_target(const std::string& path, std::wstring& reason);
