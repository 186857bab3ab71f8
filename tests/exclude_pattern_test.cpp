// Exclude patterns against names and paths: the forms of before ("*.tmp", "build/*", "/top",
// "cache/") and those .gitignore users write ("**", a trailing "/" for folders only), in either
// case.
#include "walk/exclude_pattern.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

struct match_case {
    const char* pattern;
    const char* relative;  // the entry's path below the top folder; its name is the last part
    bool is_folder;
    bool matches;
};

std::string last_name(const std::string& relative) {
    return relative.substr(relative.rfind('/') + 1);
}

}  // namespace

TEST(exclude_pattern, each_form_matches_what_it_says_and_nothing_else) {
    const match_case cases[] = {
        // A name pattern: the name at any depth, files and folders alike.
        {"*.tmp", "x.tmp", false, true},
        {"*.tmp", "a/b/x.tmp", false, true},
        {"*.tmp", "x.tmp/y", false, false},
        {".git", "src/.git", true, true},
        {"0?", "2022/01", true, true},
        // A path pattern: anchored at the top, "*" stopping at "/".
        {"build/*", "build/out.o", false, true},
        {"build/*", "build/sub/deep.o", false, false},
        {"build/*", "src/build/out.o", false, false},
        {"*/a.jpg", "2021/12/a.jpg", false, false},
        {"*/a.jpg", "12/a.jpg", false, true},
        {"/top.txt", "top.txt", false, true},
        {"/top.txt", "sub/top.txt", false, false},
        {"/12", "2021/12", true, false},
        {"/", "a", false, false},
        // "**" as a whole name: any number of folders, none included, but at the end at least
        // one name: what lies inside.
        {"**/.thumbnails", ".thumbnails", true, true},
        {"**/.thumbnails", "Pictures/2023/01/.thumbnails", true, true},
        {"**/.thumbnails", "Pictures/2023/01/.thumbnails/t.db", false, false},
        {"**/.thumbnails/*", "Pictures/2023/01/.thumbnails/t.db", false, true},
        {"Pictures/**/.thumbnails", "Pictures/.thumbnails", true, true},
        {"Pictures/**/.thumbnails", "Pictures/2023/01/.thumbnails", true, true},
        {"Pictures/**/.thumbnails", "Music/2023/.thumbnails", true, false},
        {"a/**", "a/b", false, true},
        {"a/**", "a/b/c", false, true},
        {"a/**", "a", true, false},
        {"**/b/**/c", "x/b/y/z/c", false, true},
        {"**/b/**/c", "x/b/y/z/d", false, false},
        // "**" inside a name is "*".
        {"a**/c", "ab/c", false, true},
        {"a**/c", "ab/x/c", false, false},
        // A trailing "/": folders only, anchored or not as without it.
        {".thumbs/", "2022/01/.thumbs", true, true},
        {".thumbs/", "2022/01/.thumbs", false, false},
        {"cache//", "cache", true, true},
        {"2022/01/", "2022/01", true, true},
        {"2022/01/", "x/2022/01", true, false},
        {"**/cache/", "a/b/cache", true, true},
        {"**/cache/", "a/b/cache", false, false},
        // Letters in the given case only.
        {"Thumbs.db", "thumbs.db", false, false},
        {"*.JPG", "a.jpg", false, false},
    };
    for (const match_case& row : cases) {
        SCOPED_TRACE(std::string(row.pattern) + " against " + row.relative);
        const exclude_pattern pattern = read_exclude_pattern(row.pattern, false);
        EXPECT_EQ(exclude_matches(pattern, last_name(row.relative), row.relative, row.is_folder),
                  row.matches);
    }
}

TEST(exclude_pattern, ignoring_case_matches_letters_in_either_case) {
    const match_case cases[] = {
        {"thumbs.db", "a/Thumbs.db", false, true},
        {"*.jpg", "IMG_0001.JPG", false, true},
        {"pictures/**/.THUMBNAILS/", "Pictures/2023/.thumbnails", true, true},
        {"pictures/**/.THUMBNAILS/", "Pictures/2023/.thumbnails", false, false},
        {"a/*.TXT", "A/b.txt", false, true},
        {"a/*.TXT", "A/b.txt.old", false, false},
    };
    for (const match_case& row : cases) {
        SCOPED_TRACE(std::string(row.pattern) + " against " + row.relative);
        const exclude_pattern pattern = read_exclude_pattern(row.pattern, true);
        EXPECT_EQ(exclude_matches(pattern, last_name(row.relative), row.relative, row.is_folder),
                  row.matches);
    }
}
