// Catalogues read back: fields a later version adds are passed over, a later format and a line
// that is no file's are refused naming the line, and the patterns a lookup matches places by.
#include "lookup/catalogue_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lookup/file_pattern.hpp"
#include "text/text.hpp"

namespace {

struct read_result {
    catalogue_problem problem;
    catalogue_set set;
    std::vector<std::string> entries;  // "disc:place"
};

// The reader fills the set in place and hands each entry to the callback, which joins disc and
// place into one string so that a test compares both, and their order, at once.
read_result read(const std::string& text) {
    read_result result;
    result.problem = read_catalogue(text, result.set, [&](const catalogue_entry& entry) {
        result.entries.push_back(std::to_string(entry.disc) + ":" + entry.path);
    });
    return result;
}

}  // namespace

TEST(catalogue_reader, fields_it_does_not_know_are_passed_over) {
    // The unknown fields are chosen to mislead a shallow scan: a "}" inside a nested string, and
    // "disc" and "path" as plain array values. The text also holds an empty line, spaces around
    // the colons, path before disc, and a last line without a newline.
    const read_result result = read(
        "{\"trevisk_catalogue\":1,\"later\":{\"a\":[1,{\"b\":\"}\"}]},\"set\":\"S\\u00e9t\","
        "\"media\":2}\n"
        "\n"
        "{ \"disc\" : 2 , \"path\" : \"a\\\"b\\\\c\\uDCFF\\ud83c\\udfb5\", \"x\" : null }\n"
        "{\"extra\":[\"disc\",\"path\"],\"path\":\"d/e\",\"disc\":1,\"size\":-1.5e3}");
    EXPECT_EQ(result.problem.line, 0u) << encode_utf8(result.problem.what);
    EXPECT_EQ(result.set.name, "S\xC3\xA9t");
    EXPECT_EQ(result.set.media, 2u);
    EXPECT_EQ(result.entries, (std::vector<std::string>{"2:a\"b\\c\xFF\xF0\x9F\x8E\xB5", "1:d/e"}));
}

TEST(catalogue_reader, refusals_name_the_line) {
    struct refusal_case {
        std::string text;
        std::size_t line;
        std::wstring what;
    };
    const std::wstring no_file = L"expected a JSON object with a \"disc\" number and a \"path\"";
    const refusal_case cases[] = {
        {"", 1, L"no catalogue's header"},
        {"[\n]", 1, L"no catalogue's header"},
        {"{\"set\":\"S\"}\n", 1, L"no catalogue's header"},
        {"{\"trevisk_catalogue\":2}\n", 1,
         L"a catalogue of a later format (2); this version reads format 1"},
        {"{\"trevisk_catalogue\":1}\n{\"disc\":1}\n", 2, no_file},
        {"{\"trevisk_catalogue\":1}\n{\"disc\":1,\"path\":\"a\"}\n{\"disc\":1,\"path\":\"b}\n", 3,
         no_file},
        {"{\"trevisk_catalogue\":1}\n{\"disc\":1,\"path\":\"a\"} trailing\n", 2, no_file},
    };
    for (const refusal_case& row : cases) {
        SCOPED_TRACE(row.text);
        const read_result result = read(row.text);
        EXPECT_EQ(result.problem.line, row.line);
        EXPECT_EQ(result.problem.what, row.what);
    }
}

TEST(catalogue_reader, patterns_match_a_piece_a_name_or_a_path) {
    struct match_case {
        const char* pattern;
        const char* place;
        bool matches;
    };
    // Without wildcards a pattern matches any piece of the place, case counting. A leading "/"
    // also matches the place's start, as if the place began with one: "/2021/07" is found in
    // "/2021/07x/a", but "/Pictures" is not in "/Old Pictures/a". With wildcards the match must
    // cover the whole last name, or the whole place once the pattern holds a "/". A "[" that is
    // never closed stands for itself.
    const match_case cases[] = {
        {"IMG_0001", "Pictures/2021/07/IMG_0001.JPG", true},
        {"2021/07", "Pictures/2021/07/IMG_0001.JPG", true},
        {"img_0001", "Pictures/2021/07/IMG_0001.JPG", false},
        {"/Pictures/2021/07/IMG_0001.JPG", "Pictures/2021/07/IMG_0001.JPG", true},  // the root
        {"/2021/07", "Pictures/2021/07/IMG_0001.JPG", true},
        {"/2021/07", "2021x/2021/07", true},
        {"/2021/07", "2021/07x/a", true},
        {"/Pictures", "Old Pictures/a", false},
        {"*.JPG", "Pictures/2021/07/IMG_0001.JPG", true},
        {"IMG_*", "Pictures/2021/07/IMG_0001.JPG", true},
        {"07*", "Pictures/2021/07/IMG_0001.JPG", false},  // a name pattern: the name alone
        {"Pictures/*/IMG_0001.JPG", "Pictures/2021/07/IMG_0001.JPG", true},  // "*" takes "/"
        {"/Pictures/2021/*", "Pictures/2021/07/IMG_0001.JPG", true},
        {"2021/*", "Pictures/2021/07/IMG_0001.JPG", false},  // a path pattern: the whole place
        {"[a-c].txt", "notes/b.txt", true},
        {"[]x]y*", "notes/]y.txt", true},       // a "]" first in a bracket is one of its own
        {"\\*star*", "notes/*star.txt", true},  // a quoted "*" matches itself
        {"[unclosed*", "notes/[unclosed.txt", true},
    };
    for (const match_case& row : cases) {
        SCOPED_TRACE(row.pattern);
        EXPECT_EQ(matches(make_file_pattern(row.pattern), row.place), row.matches);
    }
}
