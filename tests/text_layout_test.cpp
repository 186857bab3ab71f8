// The text layout: its text to the byte on small hand-checked layouts, in both modes, under two
// locales, and through the command line (standard output, -o, -g, a bad --format value).
#include "report/text_layout.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "scan/path_store.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

// The one place these tests make a unit, whatever form its path takes.
SourceItem unit(const std::string& utf8_path, std::uint64_t size) {
    return SourceItem{process_paths().keep(utf8_path), size};
}

// Every case's text after the line that names the set (here "photos").
struct layout_case {
    const char* name;
    std::vector<SourceItem> units;
    std::vector<std::uint64_t> order;
    media_capacity capacity;
    layout_bound bound;
    std::string text;  // UTF-8, under the "C" locale
};

std::string layout_text(const layout_case& row, const std::locale& locale) {
    std::wostringstream out;
    out.imbue(locale);
    write_text_layout(out, row.order, row.units, row.capacity, row.bound, {},
                      layout_notes{"photos", {}});
    return encode_utf8(out.str());
}

const std::vector<SourceItem> three_units = {unit("/data/a.bin", 600), unit("/data/b.bin", 300),
                                             unit("/data/c.bin", 500)};

const std::string three_units_media =
    "\nDisc 1 of 2: 1 unit, used 600 B, free 100 B, 85.7% full\n"
    "      600 B  /data/a.bin\n"
    "\nDisc 2 of 2: 2 units, used 800 B, free 200 B, 80.0% full\n"
    "      300 B  /data/b.bin\n"
    "      500 B  /data/c.bin\n";

}  // namespace

TEST(text_layout, hand_checked_layouts) {
    const layout_case cases[] = {
        {"batch mode: the bound from the total, a first medium of another size",
         three_units,
         {0, 1, 2},
         {700, 1000},
         {},
         "Units: 3, 1.4 KiB (1400 bytes)\n"
         "Media: 2, the first of 700 B, the others of 1000 B\n"
         "Lower bound: 2 media (total size over capacity)\n"
         "Fewest media: proven\n" +
             three_units_media},
        {"global mode, proven",
         three_units,
         {0, 1, 2},
         {700, 1000},
         {2, true, true},
         "Units: 3, 1.4 KiB (1400 bytes)\n"
         "Media: 2, the first of 700 B, the others of 1000 B\n"
         "Lower bound: 2 media (global search)\n"
         "Fewest media: proven\n" +
             three_units_media},
        {"global mode, not proven",
         {unit("x", 60), unit("y", 60), unit("z", 60)},
         {0, 1, 2},
         {100, 100},
         {1, true, false},
         "Units: 3, 180 B\n"
         "Media: 3, each of 100 B\n"
         "Lower bound: 1 medium (global search)\n"
         "Fewest media: not proven\n"
         "\nDisc 1 of 3: 1 unit, used 60 B, free 40 B, 60.0% full\n"
         "       60 B  x\n"
         "\nDisc 2 of 3: 1 unit, used 60 B, free 40 B, 60.0% full\n"
         "       60 B  y\n"
         "\nDisc 3 of 3: 1 unit, used 60 B, free 40 B, 60.0% full\n"
         "       60 B  z\n"},
        {"batch mode above the volume bound",
         {unit("x", 60), unit("y", 60)},
         {0, 1},
         {100, 100},
         {},
         "Units: 2, 120 B\n"
         "Media: 2, each of 100 B\n"
         "Lower bound: 2 media (total size over capacity)\n"
         "Fewest media: proven\n"
         "\nDisc 1 of 2: 1 unit, used 60 B, free 40 B, 60.0% full\n"
         "       60 B  x\n"
         "\nDisc 2 of 2: 1 unit, used 60 B, free 40 B, 60.0% full\n"
         "       60 B  y\n"},
        {"an empty first medium",
         {unit("big", 600), unit("small", 300)},
         {0, 1},
         {100, 1000},
         {},
         "Units: 2, 900 B\n"
         "Media: 2, the first of 100 B, the others of 1000 B\n"
         "Lower bound: 2 media (total size over capacity)\n"
         "Fewest media: proven\n"
         "\nDisc 1 of 2: 0 units, used 0 B, free 100 B, 0.0% full\n"
         "\nDisc 2 of 2: 2 units, used 900 B, free 100 B, 90.0% full\n"
         "      600 B  big\n"
         "      300 B  small\n"},
        {"no units",
         {},
         {},
         {1000, 1000},
         {},
         "Units: 0, 0 B\n"
         "Media: 0, each of 1000 B\n"
         "Lower bound: 0 media (total size over capacity)\n"
         "Fewest media: proven\n"},
        {"names escaped, never raw; a full medium",
         {unit("tab\there", 1), unit("line\nfeed\r", 1), unit("bad\xFF", 1), unit("\x1B[31mred", 1),
          unit("back\\slash", 1), unit("caf\xC3\xA9 \xF0\x9F\x8E\xB5", 1),
          unit("sep\xE2\x80\xA8"
               "c1\xC2\x85",
               1)},
         {0, 1, 2, 3, 4, 5, 6},
         {7, 7},
         {},
         "Units: 7, 7 B\n"
         "Media: 1, each of 7 B\n"
         "Lower bound: 1 medium (total size over capacity)\n"
         "Fewest media: proven\n"
         "\nDisc 1 of 1: 7 units, used 7 B, free 0 B, 100.0% full\n"
         "        1 B  tab\\there\n"
         "        1 B  line\\nfeed\\r\n"
         "        1 B  bad\\xFF\n"
         "        1 B  \\u001B[31mred\n"
         "        1 B  back\\\\slash\n"
         "        1 B  caf\xC3\xA9 \xF0\x9F\x8E\xB5\n"
         "        1 B  sep\\u2028c1\\u0085\n"},
    };
    for (const layout_case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(layout_text(row, std::locale::classic()), "Set: photos\n" + row.text);
    }
}

TEST(text_layout, numbers_follow_the_locale) {
    const layout_case row{"grouped", {unit("film.mkv", 4404019200), unit("notes.txt", 12)},
                          {0, 1},    {25025314816, 25025314816},
                          {},        ""};
    EXPECT_EQ(layout_text(row, std::locale("en_US.UTF-8")),
              "Set: photos\n"
              "Units: 2, 4.1 GiB (4,404,019,212 bytes)\n"
              "Media: 1, each of 23.3 GiB (25,025,314,816 bytes)\n"
              "Lower bound: 1 medium (total size over capacity)\n"
              "Fewest media: proven\n"
              "\nDisc 1 of 1: 2 units, used 4.1 GiB, free 19.2 GiB (20,621,295,604 bytes), 17.5% "
              "full\n"
              "    4.1 GiB  film.mkv\n"
              "       12 B  notes.txt\n");
}

TEST(text_layout, media_that_begin_at_the_edges_of_its_pieces_are_written_whole) {
    // The lines are made in pieces of 512 on several cores: a medium's line first in a piece,
    // an empty medium there, media across pieces, and an empty last medium.
    const std::size_t count = 3000;
    std::vector<SourceItem> units;
    for (std::size_t i = 0; i < count; ++i) units.push_back(unit("u/" + std::to_string(i), 100));
    std::vector<std::uint64_t> order;
    for (std::size_t i = 0; i < count; ++i) order.push_back(i);
    // Line 512 is medium 2's (lines 0 to 511: medium 1 and its 511 units), line 513 medium 3's.
    const std::vector<medium_space> spaces = {
        {1000, 10, 0}, {1000, 20, 511}, {1000, 30, 511}, {1000, 40, 1534}, {1000, 50, count}};
    std::string expected;
    for (std::size_t m = 0; m < spaces.size(); ++m) {
        const std::size_t end = m + 1 < spaces.size() ? spaces[m + 1].begin : count;
        const std::size_t held = end - spaces[m].begin;
        expected += "\nDisc " + std::to_string(m + 1) + " of 5: " + std::to_string(held) +
                    (held == 1 ? " unit" : " units") + ", used " +
                    std::to_string(1000 - spaces[m].free) + " B, free " +
                    std::to_string(spaces[m].free) + " B, " +
                    std::to_string(100 - spaces[m].free / 10) + ".0% full\n";
        for (std::size_t k = spaces[m].begin; k < end; ++k) {
            expected += "      100 B  u/" + std::to_string(k) + "\n";
        }
    }
    std::wostringstream out;
    out.imbue(std::locale::classic());
    write_text_layout(out, order, units, {1000, 1000}, {}, spaces);
    const std::string text = encode_utf8(out.str());
    EXPECT_EQ(text.substr(text.find("\nDisc 1 of")), expected);
}

TEST(text_layout, command_line_writes_it_to_standard_output_or_the_report_file) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    tree.file("d/sub/b.bin", 300);
    const std::string expected =
        "Set: d\n"
        "Units: 2, 900 B\n"
        "Media: 1, each of 1.0 KiB (1,024 bytes)\n"
        "Lower bound: 1 medium (total size over capacity)\n"
        "Fewest media: proven\n"
        "\nDisc 1 of 1: 2 units, used 900 B, free 124 B, 87.8% full\n";
    const std::map<std::string, std::string> env = {{"LANG", "en_US.UTF-8"}};
    const program_result out =
        run_trevisk({"--format", "text", "-m", "1K", "-f", "d"}, env, tree.root());
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.err, "");
    // The two units come in the order the file system lists them.
    const bool either = out.out == expected + "      600 B  d/a.bin\n      300 B  d/sub\n" ||
                        out.out == expected + "      300 B  d/sub\n      600 B  d/a.bin\n";
    EXPECT_TRUE(either) << out.out;

    const program_result file = run_trevisk(
        {"--format", "text", "-m", "1K", "-f", "d", "-o", "plan.txt"}, env, tree.root());
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(tree.read("plan.txt"), out.out);

    const program_result global =
        run_trevisk({"--format", "text", "-g", "-m", "1K", "-f", "d"}, env, tree.root());
    EXPECT_EQ(global.status, 0);
    EXPECT_EQ(global.out.substr(0, global.out.find("Fewest")),
              "Set: d\nUnits: 2, 900 B\nMedia: 1, each of 1.0 KiB (1,024 bytes)\n"
              "Lower bound: 1 medium (global search)\n");

    const program_result json =
        run_trevisk({"--format", "json", "-m", "1K", "-f", "d"}, env, tree.root());
    const program_result plain = run_trevisk({"-m", "1K", "-f", "d"}, env, tree.root());
    EXPECT_EQ(json.out, plain.out);
    EXPECT_EQ(json.out.rfind("[\n", 0), 0u);

    const program_result unopened = run_trevisk(
        {"--format", "text", "-m", "1K", "-o", "nowhere/plan.txt", "d"}, env, tree.root());
    EXPECT_EQ(unopened.status, 1);
    EXPECT_EQ(unopened.out,
              "Couldn't open file for text output: nowhere/plan.txt: No such file or directory\n");

    const program_result bad = run_trevisk({"--format", "xml", "-m", "1K", "d"}, env, tree.root());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Error: the argument ('xml') for option '--format' is invalid\n");
}
