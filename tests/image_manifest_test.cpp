// The manifest's text and its reading back: names sha256sum escapes, and lines that are not a
// manifest's.
#include "image/image_manifest.hpp"

#include <gtest/gtest.h>

// A manifest is written to text, checked against the expected lines and read back field by field;
// a second test feeds the reader malformed texts. The reader reports through its return value and
// a line number, which is 0 on success and otherwise counts from 1, comment lines included.
TEST(image_manifest, reads_back_what_it_wrote_names_with_escapes_included) {
    const std::string hex(64, 'a');
    // The last size is 2^32, one more than 32 bits hold, so a narrowed size would not survive the
    // round trip.
    image_manifest manifest{"Photos 02/17",
                            2,
                            17,
                            {{"plain/name.jpg", 12, hex},
                             {"back\\slash", 0, std::string(64, '0')},
                             {"line\nbreak", 4294967296, hex}}};
    const std::string text = manifest_text(manifest);
    // sha256sum's escaped form, behind comment lines it passes over.
    EXPECT_NE(
        text.find("#volume Photos 02/17\n#medium 2 17\n#size 12\n" + hex +
                  "  plain/name.jpg\n#size 0\n\\" + std::string(64, '0') + "  back\\\\slash\n"),
        std::string::npos);
    image_manifest back;
    // Starts nonzero so that the 0 expected below has to come from the reader.
    std::size_t bad_line = 7;
    ASSERT_TRUE(read_manifest(text, back, bad_line));
    EXPECT_EQ(bad_line, 0u);
    EXPECT_EQ(back.volume_label, manifest.volume_label);
    EXPECT_EQ(back.medium, 2u);
    EXPECT_EQ(back.media, 17u);
    ASSERT_EQ(back.files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.files[i].path, manifest.files[i].path);
        EXPECT_EQ(back.files[i].size, manifest.files[i].size);
        EXPECT_EQ(back.files[i].sha256, manifest.files[i].sha256);
    }
}

TEST(image_manifest, a_line_of_no_manifest_is_named) {
    const std::string hex(64, 'b');
    struct bad_case {
        std::string text;
        std::size_t line;
    };
    // Each text breaks one rule: a size must precede its file, the hash has 64 hex digits and two
    // blanks after it, and #medium takes two numbers. The twenty nines exceed 2^64 - 1, about
    // 1.8e19.
    const std::vector<bad_case> cases = {
        {hex + "  no size before\n", 1},
        {"#size 1\n" + hex.substr(1) + "  short hash\n", 2},
        {"#size 1\n" + std::string(64, 'G') + "  not hex\n", 2},
        {"#size 1\n" + hex + " one blank\n", 2},
        {"# a comment\n#size twelve\n", 2},
        {"#size 99999999999999999999\n", 1},
        {"#medium 3\n", 1},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.text);
        image_manifest manifest;
        // No case expects 0, so a reader that leaves this untouched fails.
        std::size_t bad_line = 0;
        EXPECT_FALSE(read_manifest(c.text, manifest, bad_line));
        EXPECT_EQ(bad_line, c.line);
    }
}
