// Exclude patterns: fnmatch(3) over a name or the path below the top folder, "**" name by name.
#include "walk/exclude_pattern.hpp"

#include <fnmatch.h>

namespace {

const std::string any_folders = "**";

std::vector<std::string> names_of(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        names.push_back(path.substr(start, slash - start));
        if (slash == std::string::npos) return names;
        start = slash + 1;
    }
}

// Pattern names against path names, "**" standing for any number of names (at least one when it
// is the last: "a/**" is what lies inside a, not a itself). matched[i][j]: pattern names from i
// match path names from j.
bool names_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
                 int flags) {
    const std::size_t p = pattern.size(), n = path.size();
    std::vector<std::vector<char>> matched(p + 1, std::vector<char>(n + 1, 0));
    matched[p][n] = 1;
    for (std::size_t i = p; i-- > 0;) {
        const bool last = i + 1 == p;
        for (std::size_t j = n + 1; j-- > 0;) {
            if (pattern[i] == any_folders) {
                // None taken (not as the last), or one and perhaps more.
                matched[i][j] = (!last && matched[i + 1][j]) ||
                                (j < n && (matched[i + 1][j + 1] || matched[i][j + 1]));
            } else {
                matched[i][j] = j < n && matched[i + 1][j + 1] &&
                                ::fnmatch(pattern[i].c_str(), path[j].c_str(), flags) == 0;
            }
        }
    }
    return matched[0][0] != 0;
}

}  // namespace

exclude_pattern read_exclude_pattern(const std::string& text, bool ignore_case) {
    exclude_pattern pattern;
    pattern.ignore_case = ignore_case;
    pattern.glob = text;
    // "cache/" is the folder cache to users of other tools. "/" alone keeps its slash: it matches
    // nothing, as it always did.
    while (pattern.glob.size() > 1 && pattern.glob.back() == '/') {
        pattern.glob.pop_back();
        pattern.folders_only = true;
    }
    pattern.anchored = pattern.glob.find('/') != std::string::npos;
    if (!pattern.anchored) return pattern;
    if (pattern.glob[0] == '/') pattern.glob.erase(0, 1);
    for (const std::string& name : names_of(pattern.glob)) {
        if (name == any_folders) pattern.any_depth = true;
    }
    return pattern;
}

bool exclude_matches(const exclude_pattern& pattern, const std::string& name,
                     const std::string& relative, bool is_folder) {
    if (pattern.folders_only && !is_folder) return false;
    const int flags = pattern.ignore_case ? FNM_CASEFOLD : 0;
    if (!pattern.anchored) return ::fnmatch(pattern.glob.c_str(), name.c_str(), flags) == 0;
    if (!pattern.any_depth) {
        return ::fnmatch(pattern.glob.c_str(), relative.c_str(), flags | FNM_PATHNAME) == 0;
    }
    return names_match(names_of(pattern.glob), names_of(relative), flags);
}
