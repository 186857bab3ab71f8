// What a lookup matches a file's place on its disc against: a piece of text, or a shell pattern.
#pragma once

#include <string>
#include <vector>

struct file_pattern {
    enum class kind {
        substring,  // no "*", "?" or "[": found anywhere in the place ("/" first: or at its start)
        name,       // a shell pattern without "/": matches the file's name (as find -name)
        path,       // a shell pattern with "/": matches the whole place (as find -path: "*" takes
                    // "/" too), a leading "/" standing for the disc's root
    };
    kind how = kind::substring;
    std::string text;  // bytes, as given
    // Of a shell pattern, its runs of characters that match only themselves, in order: every
    // match holds them so, and a place that does not is passed over before fnmatch is asked.
    std::vector<std::string> literals;
};

file_pattern make_file_pattern(const std::string& text);

// Whether the place (bytes, no "/" at its start) matches.
bool matches(const file_pattern& pattern, const std::string& place);
