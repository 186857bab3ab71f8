// The set of discs a plan makes: its name, each disc's volume label and "disc 3 of 17", and the
// names under which the set's own files (the catalogue, the disc's index) lie at a disc's root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

// The most bytes of an ISO 9660 volume identifier; xorriso refuses a longer -V.
constexpr std::size_t max_volume_label = 32;

// The set's files at every disc's root, under the first of these names (with "-2", "-3", ...
// before the extension) that no unit takes there.
constexpr const char* catalogue_disc_name = "trevisk-catalogue.jsonl";
constexpr const char* index_disc_name = "trevisk-index.txt";

struct disc_set {
    std::string name;            // printable UTF-8 text
    std::int64_t created = 0;    // seconds since 1970
    std::string catalogue_name;  // at each disc's root; empty when the set's files are not there
    std::string index_name;
};

// Whether text is a set name as given: not empty, valid UTF-8, every character printable.
bool is_printable_name(const std::string& text);
// A folder's name as a set name: each character that is not printable, and each byte that is not
// UTF-8, becomes "_"; an empty name becomes "unnamed".
std::string name_from_folder(const std::string& name);

// "NAME 03/17": the number zero-padded to the width of the count. NAME is cut, at a character's
// start and without spaces at its end, so that the label holds at most max_volume_label bytes.
std::string volume_label(const std::string& name, std::size_t number, std::size_t count);
// "disc 3 of 17".
std::string disc_of(std::size_t number, std::size_t count);

// Names are compared as Joliet readers (Windows) compare them: ASCII letters without case.
std::string folded_name(std::string name);
// name ("stem.extension") when its folded form is not in taken, else the first free of
// "stem-2.extension", "stem-3.extension", ...
std::string free_root_name(const std::string& name, const std::unordered_set<std::string>& taken);
