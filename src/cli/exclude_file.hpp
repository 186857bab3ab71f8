// The patterns of an --exclude_from file: one a line, as a .gitignore file holds them.
#pragma once

#include <string>
#include <vector>

// The pattern texts of the file, in their order. Empty lines and lines beginning with "#" hold
// none ("\#" begins a pattern with "#"); a final "\r" and trailing spaces are dropped, but for one
// written "\ ". A line beginning with "!" (which re-includes in a .gitignore file; "\!" begins a
// pattern with "!") or holding a NUL byte, and a file that cannot be read, end the run naming the
// file and the line.
std::vector<std::string> read_exclude_file(const std::string& file);
