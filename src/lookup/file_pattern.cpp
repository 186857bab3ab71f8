// Substrings by memmem, shell patterns by fnmatch(3).
#include "lookup/file_pattern.hpp"

#include <fnmatch.h>

#include <cstring>

file_pattern make_file_pattern(const std::string& text) {
    file_pattern pattern;
    pattern.text = text;
    if (text.find_first_of("*?[") == std::string::npos) return pattern;
    if (text.find('/') == std::string::npos) {
        pattern.how = file_pattern::kind::name;
        return pattern;
    }
    pattern.how = file_pattern::kind::path;
    const std::size_t first = pattern.text.find_first_not_of('/');
    pattern.text.erase(0, first == std::string::npos ? pattern.text.size() : first);
    return pattern;
}

bool matches(const file_pattern& pattern, const std::string& place) {
    switch (pattern.how) {
        case file_pattern::kind::substring:
            return place.find(pattern.text) != std::string::npos;
        case file_pattern::kind::name: {
            const std::size_t slash = place.rfind('/');
            const char* name = place.c_str() + (slash == std::string::npos ? 0 : slash + 1);
            return ::fnmatch(pattern.text.c_str(), name, 0) == 0;
        }
        case file_pattern::kind::path:
            return ::fnmatch(pattern.text.c_str(), place.c_str(), 0) == 0;
    }
    return false;
}
