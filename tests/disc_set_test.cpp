// Set names, volume labels within ISO 9660's 32 bytes, and the names of the set's files at a
// disc's root.
#include "report/disc_set.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(disc_set, volume_labels_are_shortened_predictably) {
    struct label_case {
        std::string name;
        std::size_t number, count;
        std::string label;
    };
    const label_case cases[] = {
        {"photos", 3, 17, "photos 03/17"},
        {"photos", 1, 1, "photos 1/1"},
        {"photos", 7, 120, "photos 007/120"},
        // Cut at the byte that leaves room for " 03/17" in 32, spaces at the cut's end dropped.
        {"The family photos of the years 2010 to 2024", 3, 17, "The family photos of the y 03/17"},
        {"abcdefghijklmnopqrstuvwxy z", 3, 17, "abcdefghijklmnopqrstuvwxy 03/17"},
        // Never half a character: "é" is two bytes, and the cut falls after its first.
        {"aaaaaaaaaaaaaaaaaaaaaaaaa\xC3\xA9xyz", 3, 17, "aaaaaaaaaaaaaaaaaaaaaaaaa 03/17"},
        {"    ", 2, 9, "2/9"},
    };
    for (const label_case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string label = volume_label(row.name, row.number, row.count);
        EXPECT_EQ(label, row.label);
        EXPECT_LE(label.size(), max_volume_label);
    }
    EXPECT_EQ(disc_of(3, 17), "disc 3 of 17");
}

TEST(disc_set, names_of_sets_and_of_the_files_at_the_root) {
    EXPECT_TRUE(is_printable_name("Photos 2024 \xC3\xA9t\xC3\xA9"));
    for (const char* bad : {"", "tab\there", "line\n", "bad\xFF", "esc\x1B", "sep\xE2\x80\xA8"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(is_printable_name(bad));
    }
    EXPECT_EQ(name_from_folder("tab\tand\xFF"), "tab_and_");
    EXPECT_EQ(name_from_folder(""), "unnamed");
    EXPECT_EQ(free_root_name("trevisk-index.txt", {}), "trevisk-index.txt");
    EXPECT_EQ(free_root_name("trevisk-index.txt",
                             {folded_name("TREVISK-INDEX.TXT"), "trevisk-index-2.txt"}),
              "trevisk-index-3.txt");
}
