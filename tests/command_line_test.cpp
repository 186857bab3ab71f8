// The command line as a user meets it: help, parse errors, sizes, folder checks, unit checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// Runs trevisk on small temporary trees and compares standard output, standard error and exit
// status with the exact text expected. Most checks are rows of a table passed through one helper,
// with the tree's root as working folder so that messages can hold short relative paths. The later
// tests call the program directly where the order of lines may vary or two runs are compared. The
// help and size texts are spelled out in full because several rows share them, so a new option or
// size must be added here too, including the space that stands before a wrapped line's end.
const std::string help_text =
    "trevisk - Fit set of files onto set of media of given size - no homepage:\n"
    "  -h [ --help ]                  produce help message\n"
    "  -f [ --folder ] arg            add source folder (adds files or folders)\n"
    "  -r [ --rfolder ] arg           add recursive source folder (adds files)\n"
    "  -v [ --verbose ]               display verbose messages\n"
    "  -m [ --media_free ] arg        media size. ? for options\n"
    "  -i [ --first_medium_free ] arg other size for first medium. ? for options\n"
    "  -c [ --cuda_device ] arg       cuda device\n"
    "  -o [ --output ] arg            output json to file instead of stdout\n"
    "  -g [ --global ]                pack all units at once for the fewest media\n"
    "  -t [ --time_limit ] arg        global search time limit, seconds (default 10)\n"
    "  -l [ --list ] arg              read units from file (bytes<TAB>path lines)\n"
    "  -s [ --iso ]                   plan for ISO 9660 images with Joliet and Rock \n"
    "                                 Ridge\n"
    "  -p [ --path_lists ] arg        write a path list per medium into this folder \n"
    "                                 (plans as --iso does)\n"
    "  -x [ --one_file_system ]       do not enter folders on other file systems\n"
    "  -d [ --depth ] arg             units of a --folder are the entries this many \n"
    "                                 levels below it (default 1)\n"
    "  --exclude arg                  leave out entries matching this shell pattern \n"
    "                                 (repeatable)\n"
    "  --sort arg                     order of each folder's entries: name or time\n"
    "  --keep_order                   fill the media in collection order, without a \n"
    "                                 search\n"
    "  --skip_too_big                 leave out units larger than a medium and plan \n"
    "                                 the rest\n"
    "  --version                      print the version and what it was built with\n"
    "  --format arg                   plan format: json (default) or text\n"
    "  --no_progress                  never show the progress line on a terminal\n"
    "  --iexclude arg                 as --exclude, letters matching in either case \n"
    "                                 (repeatable)\n"
    "  --exclude_from arg             leave out entries matching the patterns in \n"
    "                                 this file, one a line (repeatable)\n"
    "  --folder_depth arg             depth of the --folder values after it \n"
    "                                 (default: --depth)\n"
    "  --split_big                    plan the entries of a folder larger than a \n"
    "                                 medium as units\n"
    "  --catalogue arg                write a catalogue of every file and its disc\n"
    "  --label arg                    the set's name, for its labels and catalogue\n"
    "  --where arg                    find matching files in the catalogue arguments\n"
    "  --skip_unreadable              leave out files that may not be read instead \n"
    "                                 of aborting (with -s or -p)\n"
    "  --together                     with --global: of the fewest media, keep the \n"
    "                                 most folders on one medium\n"
    "  --images arg                   write each medium's ISO 9660 image and its \n"
    "                                 checksums into this folder\n"
    "  --verify arg                   check a disc, folder or image against the \n"
    "                                 checksums argument\n"
    "  --check_images                 with --images: read each image back and check \n"
    "                                 it against its checksums\n"
    "\n"
    "Arguments are considered rfolders\n";

// Printed both as the answer to a "?" size and below the error for an invalid one, so both uses
// must change together. The byte counts are not simply the number in the name: cd650 is 650 *
// 1,048,576 = 681574400, while cd700 is 703 * 1,048,576 = 737148928.
const std::string size_listing =
    "<number>   number bytes\n"
    "<number>K  number * 1024 bytes (KiB)\n"
    "<number>M  number * 1,048,576 bytes (MiB)\n"
    "<number>G  number * 1,073,741,824 bytes\n"
    "cd650             681574400 bytes\n"
    "cd700             737148928 bytes\n"
    "cd800             829423616 bytes\n"
    "cd900             912261120 bytes\n"
    "dvd1             1460288880 bytes\n"
    "dvd2             2652142305 bytes\n"
    "dvd3             2920577761 bytes\n"
    "dvd4             5315022028 bytes\n"
    "dvd5             4702989189 bytes\n"
    "dvd9             8536247500 bytes\n"
    "dvd10            9395240960 bytes\n"
    "dvd14           13239236689 bytes\n"
    "dvd18           17072495001 bytes\n"
    "bdmini           7791181824 bytes\n"
    "bdminidd        15582363648 bytes\n"
    "bd              25025314816 bytes\n"
    "bddd            50050629632 bytes\n"
    "dvd+r            4700372992 bytes\n"
    "dvd-r            4707319808 bytes\n"
    "dvd+r-dl         8547991552 bytes\n"
    "dvd-r-dl         8543666176 bytes\n"
    "bd-r            25025314816 bytes\n"
    "bd-r-dl         50050629632 bytes\n"
    "bd-r-xl        100103356416 bytes\n"
    "bd-r-qxl       128001769472 bytes\n";

// One run and all it must produce. Both streams are compared whole, so an empty out or err means
// that nothing at all may be printed there, not that the stream is ignored.
struct cli_case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

// The checks are EXPECT, not ASSERT, so a wrong row reports all its differences and the rows after
// it still run. The caller's tree is shared by its rows, so a file written by one run is still
// there for the next.
void expect_run(const cli_case& row, const std::map<std::string, std::string>& env,
                const std::string& dir) {
    // The trace ends with this function, which keeps a row's name on its own failures only.
    SCOPED_TRACE(row.name);
    const program_result result = run_trevisk(row.args, env, dir);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
}

}  // namespace

// These rows also fix which check comes first. Help exits with 1 even when it was asked for, and
// wins over an otherwise complete run, but an unknown option wins over help. A "?" size needs some
// folder argument to be answered, though that folder need not exist; with no folder the help
// appears instead.
TEST(command_line, help_parse_errors_and_size_texts) {
    temp_tree tree;
    tree.file("photos/a.jpg", 10);
    tree.file("notes.txt", 3);
    // A size that cannot be read and a size of zero share this message, so "cd750", "700MB" and
    // "0K" all end in the full listing. A size that is readable but too large has a message of its
    // own.
    const std::string invalid = "Error: Invalid size. Valid sizes are:\n" + size_listing;
    // The upper bound is itself allowed, so 1000000001 is the first whole number refused. Zero,
    // 1e308 and nan give the same text, which shows that nan must not slip through a comparison
    // that is false for it.
    const std::string time_range =
        "Error: the time limit must be a positive number of seconds, at most 1000000000\n";
    // The argument is repeated as typed, not as a converted number. That matters for
    // -18446744073709551615, which is 1 - 2^64 + 0 in effect the negative of 2^64 - 1: read into
    // an unsigned 64-bit value it would wrap to 1 and name a plausible device.
    const auto device_invalid = [](const std::string& text) {
        return "Error: the argument ('" + text + "') for option '--cuda_device' is invalid\n";
    };
    // The size limit is exclusive: 67108864G is 2^26 * 2^30 = 2^56 = 72057594037927936 bytes,
    // exactly the bound, and is refused. The row with 131000 digits checks that a long argument is
    // cut to its first 40 characters and "..." in the message. In the last row both the size and
    // the folder are bad, and the size error must be the one shown.
    const cli_case cases[] = {
        {"no arguments", {}, help_text, "", 1},
        {"help beside a full run", {"-h", "-m", "cd700", "photos"}, help_text, "", 1},
        {"long help", {"--help"}, help_text, "", 1},
        {"size query without a folder shows help", {"-m", "?"}, help_text, "", 1},
        {"unknown option next to help",
         {"--help", "--bogus"},
         "",
         "Error: unrecognised option '--bogus'\n",
         1},
        {"size given twice",
         {"-m", "1", "--media_free", "2", "photos"},
         "",
         "Error: option '--media_free' cannot be specified more than once\n",
         1},
        {"device not a number",
         {"-c", "one", "-m", "1", "photos"},
         "",
         "Error: the argument ('one') for option '--cuda_device' is invalid\n",
         1},
        {"missing value",
         {"photos", "-m"},
         "",
         "Error: the required argument for option '--media_free' is missing\n",
         1},
        {"size query with a missing folder",
         {"-m", "?", "nowhere"},
         "Options for media size:\n" + size_listing,
         "",
         0},
        {"first medium size query",
         {"-m", "cd700", "-i", "?", "photos"},
         "Options for media size:\n" + size_listing,
         "",
         0},
        {"no media size", {"photos"}, "", "Error: Media size must be specified\n", 1},
        {"empty media size", {"-m", "", "photos"}, "", "Error: Media size must be specified\n", 1},
        {"unknown size", {"-m", "cd750", "photos"}, "", invalid, 1},
        {"zero bytes", {"-m", "0K", "photos"}, "", invalid, 1},
        {"unknown first medium size", {"-m", "cd700", "-i", "700MB", "photos"}, "", invalid, 1},
        {"size too large",
         {"-m", "67108864G", "photos"},
         "",
         "Error: Media size too large: 67108864G (sizes must be below 72057594037927936 "
         "bytes)\n",
         1},
        {"time limit not positive", {"-g", "-t", "0", "-m", "1", "photos"}, "", time_range, 1},
        {"time limit past its range",
         {"-g", "-t", "1e308", "-m", "1", "photos"},
         "",
         time_range,
         1},
        {"time limit just past its range",
         {"-g", "-t", "1000000001", "-m", "1", "photos"},
         "",
         time_range,
         1},
        {"time limit not a number", {"-g", "-t", "nan", "-m", "1", "photos"}, "", time_range, 1},
        {"negative device", {"-c", "-1", "-m", "1", "photos"}, "", device_invalid("-1"), 1},
        {"negative device that wraps to 1",
         {"--cuda_device", "-18446744073709551615", "-m", "1", "photos"},
         "",
         device_invalid("-18446744073709551615"),
         1},
        {"hexadecimal device", {"-c", "0x1", "-m", "1", "photos"}, "", device_invalid("0x1"), 1},
        {"size text cut in the message",
         {"-m", std::string(131000, '7'), "photos"},
         "",
         "Error: Media size too large: " + std::string(40, '7') +
             "... (sizes must be below 72057594037927936 bytes)\n",
         1},
        {"abbreviated option, size checked before folders",
         {"--media", "x", "nowhere"},
         "",
         invalid,
         1},
    };
    // The byte counts in the listing are expected without digit grouping, which C.UTF-8 gives.
    // Under a locale such as en_US.UTF-8 the program groups the sizes it reports.
    for (const cli_case& row : cases) expect_run(row, {{"LANG", "C.UTF-8"}}, tree.root());
}

// A run stops at one bad path and names only that one, so each row with two bad paths shows the
// order of checking. Plain arguments count as rfolders and keep their place among the -r values:
// "bad3" comes before "-r bad4", and the existing "photos" ahead of it is passed over.
TEST(command_line, folder_checks_report_the_first_bad_entry) {
    temp_tree tree;
    tree.file("photos/a.jpg", 10);
    tree.file("notes.txt", 3);
    // The two bytes C3 A9 are a valid UTF-8 letter and must come out unchanged, while FF can never
    // occur in UTF-8 and must come out as the four characters \xFF. Having both in one name shows
    // that a bad byte does not cause the rest to be escaped.
    const std::string bad_name = "caf\xC3\xA9-\xFF";  // non-ASCII and a byte that is not UTF-8
    const cli_case cases[] = {
        {"missing folder", {"-m", "1K", "nowhere"}, "", "Error: Illegal path: \nnowhere\n", 1},
        {"a file is no folder",
         {"-m", "1K", "-f", "notes.txt"},
         "",
         "Error: Illegal path: \nnotes.txt\n",
         1},
        // Abbreviations keep the option they named before later options began the same way.
        {"--fo is still --folder",
         {"-m", "1K", "--fo", "bad5"},
         "",
         "Error: Illegal path: \nbad5\n",
         1},
        {"--ver is still --verbose, --o still --output",
         {"--ver", "-m", "1K", "--o", "x.json", "bad6"},
         "",
         "Error: Illegal path: \nbad6\n",
         1},
        {"folders are checked before rfolders",
         {"-m", "1K", "-r", "bad1", "-f", "bad2"},
         "",
         "Error: Illegal path: \nbad2\n",
         1},
        {"first bad rfolder in order",
         {"-m", "1K", "photos", "bad3", "-r", "bad4"},
         "",
         "Error: Illegal path: \nbad3\n",
         1},
        // Shown as the text plan shows names: "\\" doubled, a byte that is not UTF-8 as \xHH
        // and a control character escaped, so no name can drive the terminal.
        {"a backslash shown doubled",
         {"-m", "1K", ".\\photos\\"},
         "",
         "Error: Illegal path: \n.\\\\photos\\\\\n",
         1},
        {"a byte that is not UTF-8 shown in hex",
         {"-m", "1K", bad_name},
         "",
         "Error: Illegal path: \ncaf\xC3\xA9-\\xFF\n",
         1},
        {"an escape sequence shown escaped",
         {"-m", "1K", "esc\x1B]0;title\x07"},
         "",
         "Error: Illegal path: \nesc\\u001B]0;title\\u0007\n",
         1},
    };
    for (const cli_case& row : cases) expect_run(row, {{"LANG", "C.UTF-8"}}, tree.root());
}

// An option's value is never read as an option, and an empty value is never taken for none.
TEST(command_line, values_stay_values_and_empty_values_are_refused) {
    temp_tree tree;
    tree.file("photos/a.jpg", 10);
    const char nul_line[] = "1\tok\n100\t/etc/passwd\0junk\n";
    // The length is given because a string built from the pointer alone would end at the embedded
    // NUL. The 1 taken off is the terminator the compiler adds to the array.
    tree.write("nul.tsv", std::string(nul_line, sizeof nul_line - 1));
    // The free space is 1K less the photo: 1024 - 10 = 1014. There is no line end after the
    // closing bracket, as in a plan written to a file; on standard output two line ends follow it.
    const std::string layout =
        "[\n    {\n        \"index\" : 1,\n        \"files\" : [\n            "
        "\"photos/a.jpg\"\n        ],\n        \"free\" : 1014\n    }\n]";
    // The values are chosen to look like options: "--o" and "--fo" are also accepted abbreviations
    // of --output and --folder. In "-go" the last letter takes the next argument as its value, so
    // "--fo" is the output file there. An empty value is refused for a list, a path list folder
    // and a catalogue, but for -o it means standard output.
    const cli_case cases[] = {
        {"-o --o writes a file named --o", {"-m", "1K", "-o", "--o", "photos"}, "", "", 0},
        {"-f --fo names a folder --fo",
         {"-m", "1K", "-f", "--fo"},
         "",
         "Error: Illegal path: \n--fo\n",
         1},
        {"a value after a group of short options",
         {"-m", "1K", "-go", "--fo", "photos"},
         "",
         "",
         0},
        {"an empty output is standard output",
         {"-m", "1K", "-o", "", "photos"},
         layout + "\n\n",
         "",
         0},
        {"an empty list is refused",
         {"-m", "1K", "-l", ""},
         "",
         "Error: --list needs a file (- for standard input), not an empty value\n",
         1},
        {"an empty path list folder is refused",
         {"-m", "1K", "-p", "", "photos"},
         "",
         "Error: --path_lists needs a folder, not an empty value\n",
         1},
        {"an empty catalogue is refused",
         {"-m", "1K", "--catalogue", "", "photos"},
         "",
         "Error: --catalogue needs a file, not an empty value\n",
         1},
        {"a NUL byte in a list line",
         {"-m", "1K", "-l", "nul.tsv"},
         "",
         "Error: unit list 'nul.tsv' line 2: holds a NUL byte\n",
         1},
    };
    for (const cli_case& row : cases) expect_run(row, {{"LANG", "C.UTF-8"}}, tree.root());
    // The rows with -o printed nothing, so these files show where the plan went. The second was
    // made with -g, and a single unit gives the same layout with or without it.
    EXPECT_EQ(tree.read("--o"), layout);
    EXPECT_EQ(tree.read("--fo"), layout);
}

// The limit for a unit is the larger medium: exact.bin has 1000 bytes, far over the first medium's
// 10, yet it is not reported because it just fits the others.
TEST(command_line, units_larger_than_a_medium_are_all_reported) {
    temp_tree tree;
    tree.file("d/exact.bin", 1000);
    tree.file("d/over/one.bin", 1001);
    tree.file("d/over/two.bin", 1234567);
    // With -f the entries of d are the units, so the two files under "over" count as one of 1001 +
    // 1234567 = 1235568 bytes. The en_US locale puts the commas in that number; the run under C
    // below has none.
    const program_result result =
        run_trevisk({"-m", "1000", "-i", "10", "-f", "d"}, {{"LANG", "en_US.UTF-8"}}, tree.root());
    // One unit that fits no medium stops the whole plan, so not even a partial layout may be
    // printed.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    // The sub-folder unit holds both files; only it is too big, and its size is grouped.
    EXPECT_EQ(result.err, "File too big for media: 1,235,568\td/over\nAborting\n");

    // As a plain argument, d is searched recursively and each file is a unit of its own, so the
    // same tree now gives two oversized units and both must be listed before the run aborts.
    const program_result each = run_trevisk({"-m", "1000", "d"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(each.status, 1);
    // No --sort is given, so the order in which the folder's entries are met is not fixed, and
    // either order of the two lines is right. Comparing the whole text still catches a missing,
    // repeated or additional line.
    const bool one_then_two = each.err ==
                              "File too big for media: 1001\td/over/one.bin\n"
                              "File too big for media: 1234567\td/over/two.bin\n"
                              "Aborting\n";
    const bool two_then_one = each.err ==
                              "File too big for media: 1234567\td/over/two.bin\n"
                              "File too big for media: 1001\td/over/one.bin\n"
                              "Aborting\n";
    // The text is added to the failure message because a bare false would not show which line
    // differed.
    EXPECT_TRUE(one_then_two || two_then_one) << each.err;
}

// An unknown locale name must change neither the result nor the exit status, and must not cause a
// warning.
TEST(command_line, a_locale_that_is_not_installed_falls_back_silently) {
    temp_tree tree;
    tree.file("d/a.bin", 5);
    // LC_ALL takes precedence over LANG, so each is tried as the variable that carries the bad
    // name.
    for (const char* variable : {"LANG", "LC_ALL"}) {
        SCOPED_TRACE(variable);
        // A "?" size prints the whole listing and exits with 0, which puts many numbers through
        // the program's formatting without making a plan.
        const program_result broken =
            run_trevisk({"-m", "cd700", "-i", "?", "d"}, {{variable, "xx_YY.UTF-8"}}, tree.root());
        // The C locale is the reference: the fallback must print the same bytes, digit grouping
        // included.
        const program_result plain =
            run_trevisk({"-m", "cd700", "-i", "?", "d"}, {{"LANG", "C"}}, tree.root());
        EXPECT_EQ(broken.out, plain.out);
        EXPECT_EQ(broken.err, "");
        EXPECT_EQ(broken.status, 0);
        // The error path prints a number too, here 5 bytes against a medium of 4. Comparing all of
        // standard error shows that no locale message comes before it.
        const program_result too_big =
            run_trevisk({"-m", "4", "d"}, {{variable, "xx_YY.UTF-8"}}, tree.root());
        EXPECT_EQ(too_big.err, "File too big for media: 5\td/a.bin\nAborting\n");
    }
}
