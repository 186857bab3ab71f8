// Substrings by memmem, shell patterns by fnmatch(3).
#include "lookup/file_pattern.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <cstring>

namespace {

// Where the bracket expression that opens at pattern[at] ends (one past its "]"), or npos when
// it does not close, and the "[" then matches itself. A "]" first in it, after a "!" or "^",
// is one of its characters.
std::size_t bracket_end(const std::string& pattern, std::size_t at) {
    std::size_t i = at + 1;
    if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
    if (i < pattern.size() && pattern[i] == ']') ++i;
    const std::size_t close = pattern.find(']', i);
    return close == std::string::npos ? close : close + 1;
}

// The runs of characters that match only themselves, in order: outside "*", "?", bracket
// expressions and a backslash with the character it quotes.
std::vector<std::string> literal_runs(const std::string& pattern) {
    std::vector<std::string> runs(1);
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const std::size_t bracket = c == '[' ? bracket_end(pattern, i) : std::string::npos;
        if (c == '*' || c == '?' || c == '\\' || bracket != std::string::npos) {
            if (!runs.back().empty()) runs.emplace_back();
            i = c == '\\' ? i + 2 : bracket != std::string::npos ? bracket : i + 1;
            continue;
        }
        runs.back() += c;
        ++i;
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// Whether text from start holds every run, in order, apart.
bool holds_in_order(const std::string& text, std::size_t start,
                    const std::vector<std::string>& runs) {
    for (const std::string& run : runs) {
        const std::size_t found = text.find(run, start);
        if (found == std::string::npos) return false;
        start = found + run.size();
    }
    return true;
}

}  // namespace

file_pattern make_file_pattern(const std::string& text) {
    file_pattern pattern;
    pattern.text = text;
    if (text.find_first_of("*?[") == std::string::npos) return pattern;
    pattern.literals = literal_runs(text);
    if (text.find('/') == std::string::npos) {
        pattern.how = file_pattern::kind::name;
        return pattern;
    }
    pattern.how = file_pattern::kind::path;
    const std::size_t first = pattern.text.find_first_not_of('/');
    pattern.text.erase(0, first == std::string::npos ? pattern.text.size() : first);
    pattern.literals = literal_runs(pattern.text);
    return pattern;
}

bool matches(const file_pattern& pattern, const std::string& place) {
    switch (pattern.how) {
        case file_pattern::kind::substring:
            // A "/" first stands for the disc's root too, as image tools name a place.
            return place.find(pattern.text) != std::string::npos ||
                   (pattern.text.size() > 1 && pattern.text[0] == '/' &&
                    place.compare(0, pattern.text.size() - 1, pattern.text, 1) == 0);
        case file_pattern::kind::name: {
            const std::size_t slash = place.rfind('/');
            const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
            if (!holds_in_order(place, start, pattern.literals)) return false;
            return ::fnmatch(pattern.text.c_str(), place.c_str() + start, 0) == 0;
        }
        case file_pattern::kind::path:
            if (!holds_in_order(place, 0, pattern.literals)) return false;
            return ::fnmatch(pattern.text.c_str(), place.c_str(), 0) == 0;
    }
    return false;
}
