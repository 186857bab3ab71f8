// Exclude patterns as .gitignore users write them: read once from their text, then matched
// against the entries a walk meets.
#pragma once

#include <string>
#include <vector>

// A pattern as the walk matches it.
struct exclude_pattern {
    std::string glob;           // the text without its trailing "/" and (when anchored) leading "/"
    bool anchored = false;      // it holds a "/": matched against the path below the top folder
    bool folders_only = false;  // it ended in "/": only folders (and links to them) match
    bool any_depth = false;     // a name of it is "**": matched name by name
    bool ignore_case = false;
};

// The pattern a text gives. Without "/" (a trailing one aside) it is matched against an entry's
// name at any depth; with one, against the whole path below the top folder, a leading "/" only
// anchoring it there. Names of "**" match any number of folders: "**/x" is x at any depth,
// "a/**/b" is b anywhere below a (a/b too), "a/**" is everything inside a. Otherwise fnmatch(3)'s
// wildcards, "*" never matching "/".
exclude_pattern read_exclude_pattern(const std::string& text, bool ignore_case);

// Whether pattern matches an entry: name is its own name, relative its path below the top folder,
// is_folder whether it is a folder (or a link to one).
bool exclude_matches(const exclude_pattern& pattern, const std::string& name,
                     const std::string& relative, bool is_folder);
