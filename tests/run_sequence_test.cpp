// Whole runs of the binary: unit order across options, verbose framing, the output file and its
// failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "iso_tools.hpp"
#include "scan/unit_list.hpp"
#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

// A text shorter than head gives false without throwing, because compare clamps the length to what
// text holds and the shorter piece then differs. An empty head matches any text.
bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

// The command line names -r before -f, yet the unit of c must be listed first, so the kind of
// option decides before the position does. The expected order also shows that -f takes only c: d
// is listed behind a and b, with the rfolders.
TEST(run_sequence, folder_units_come_before_rfolder_units_in_command_line_order) {
    temp_tree tree;
    for (const char* name : {"a", "b", "c", "d"}) tree.file(std::string(name) + "/x.bin", 7);
    tree.file("c/sub/y.bin", 5);
    const program_result result = run_trevisk({"-v", "-m", "cd700", "-r", "a", "b", "-f", "c", "d"},
                                              {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(result.status, 0) << result.err;
    // The folder's two units (a file and a sub-folder) in listing order, then the rfolders.
    const std::string listing_x_first =
        "c/x.bin\t7\nc/sub\t5\na/x.bin\t7\nb/x.bin\t7\nd/x.bin\t7\n";
    // The order in which a folder's entries are read is up to the file system, so either order of
    // the two units of c passes. The sub-folder is one unit whose size is the sum of its content,
    // here the 5 bytes of y.bin.
    const std::string listing_sub_first =
        "c/sub\t5\nc/x.bin\t7\na/x.bin\t7\nb/x.bin\t7\nd/x.bin\t7\n";
    // Only the beginning is compared, since the report follows the verbose unit lines on the same
    // stream.
    EXPECT_TRUE(starts_with(result.out, listing_x_first) ||
                starts_with(result.out, listing_sub_first))
        << result.out;
    EXPECT_EQ(result.err, "");
}

// One file of 600 bytes on media of 1000 leaves 400 free, and as a single unit cannot be
// reordered, the same document is expected before and after optimizing.
TEST(run_sequence, verbose_framing_and_the_output_file) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    const program_result to_stdout =
        run_trevisk({"-v", "-m", "1000", "d"}, {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    // The text stops at the closing bracket without a newline. That lets one constant serve both
    // targets: standard output adds two newlines after it, the output file adds nothing.
    const std::string document =
        "[\n    {\n        \"index\" : 1,\n        \"files\" : [\n            \"d/a.bin\"\n"
        "        ],\n        \"free\" : 400\n    }\n]";
    EXPECT_TRUE(starts_with(to_stdout.out, "d/a.bin\t600\n")) << to_stdout.out;
    EXPECT_NE(to_stdout.out.find("\nUnoptimized ordering\n\n" + document + "\n\n"),
              std::string::npos)
        << to_stdout.out;
    // The optimized report is tied to the very end of the output, so anything printed after it
    // fails the test. The runtime line can therefore only come earlier.
    const std::string tail = "\nOptimized ordering\n\n" + document + "\n\n";
    // This has to stop the test on short output: the subtraction below is unsigned and would wrap,
    // and substr throws when its start lies past the end.
    ASSERT_GE(to_stdout.out.size(), tail.size());
    EXPECT_EQ(to_stdout.out.substr(to_stdout.out.size() - tail.size()), tail);
    EXPECT_NE(to_stdout.out.find("\nRuntime: "), std::string::npos);

    // With -o only the optimized report moves to the file. The unoptimized one is verbose text and
    // stays on standard output.
    const program_result to_file = run_trevisk({"-v", "-m", "1000", "-o", "out.json", "d"},
                                               {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(tree.read("out.json"), document);
    // The capital O matters: "Unoptimized ordering" holds the same words with a small o, so the
    // heading that is still printed does not match here.
    EXPECT_EQ(to_file.out.find("Optimized ordering"), std::string::npos);
    EXPECT_NE(to_file.out.find("\nUnoptimized ordering\n\n" + document + "\n\n"),
              std::string::npos);

    const program_result quiet = run_trevisk({"-m", "1000", "d"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(quiet.out, document + "\n\n");
    EXPECT_EQ(quiet.status, 0);
}

TEST(run_sequence, output_that_cannot_be_written_fails) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    // A file that cannot be opened is reported on standard output, with standard error left empty,
    // unlike the failed writes below. The status is 1 in both cases.
    const program_result no_folder = run_trevisk({"-m", "1000", "-o", "missing/out.json", "d"},
                                                 {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(no_folder.out,
              "Couldn't open file for JSON output: missing/out.json: No such file or directory\n");
    EXPECT_EQ(no_folder.err, "");
    EXPECT_EQ(no_folder.status, 1);

    // /dev/full can be opened but refuses each write with "No space left on device", so this run
    // gets past the opening and fails while writing the layout.
    const program_result full_file =
        run_trevisk({"-m", "1000", "-o", "/dev/full", "d"}, {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(full_file.err,
              "Error: cannot write the layout to '/dev/full': No space left on device\n");
    EXPECT_EQ(full_file.status, 1);

    const program_result full_stdout =
        run_trevisk({"-m", "1000", "d"}, {{"LANG", "C.UTF-8"}}, tree.root(), "/dev/full");
    EXPECT_EQ(full_stdout.err,
              "Error: cannot write the layout to standard output: No space left on device\n");
    EXPECT_EQ(full_stdout.status, 1);
}

// Whatever goes to standard output, a write that does not arrive ends the run with one line.
TEST(run_sequence, every_write_to_standard_output_that_fails_ends_the_run) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    const std::string full = "Error: cannot write to standard output: No space left on device\n";
    // The rows reach standard output by different ways: short answers that need no planning,
    // verbose text while the layout itself goes to a file, and in the last row the message about
    // the file that could not be opened. That message is lost with the stream, so the failed write
    // is what gets told.
    const std::vector<std::string> cases[] = {
        {"-m", "?", "d"},
        {"-h"},
        {"--version"},
        {"-v", "-o", "layout.json", "-m", "1000", "d"},
        {"-v", "--keep_order", "-o", "layout.json", "-m", "1000", "d"},
        {"-v", "-g", "-t", "0.1", "-o", "layout.json", "-m", "1000", "d"},
        {"-m", "1000", "-o", "missing/out.json", "d"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args.front() + " ... " + args.back());
        const program_result result =
            run_trevisk(args, {{"LANG", "C.UTF-8"}}, tree.root(), "/dev/full");
        EXPECT_EQ(result.err, full);
        EXPECT_EQ(result.status, 1);
    }
}

// Standard input is read as a file is: an error is no end of the list, and a line is bounded.
TEST(run_sequence, a_unit_list_that_cannot_be_read_ends_the_run) {
    const std::string binary = trevisk_binary();
    // Taken from the program's own constant, so the expected messages follow when the bound
    // changes.
    const std::string limit = std::to_string(max_unit_list_line_bytes);
    struct case_row {
        std::vector<std::string> command;
        std::string err;
    };
    // In the shell rows the binary is passed as $0, which spares quoting its path, and exec puts
    // it in the shell's place, so the status is its own. "<&-" closes standard input and "< /"
    // opens a folder that cannot be read as a file. /dev/zero has neither a newline nor an end, so
    // only the line bound can stop the reading.
    const case_row cases[] = {
        {{"/bin/sh", "-c", "exec \"$0\" -m 1M -l - <&-", binary},
         "Error: unit list '-': cannot read standard input: Bad file descriptor\n"},
        {{"/bin/sh", "-c", "exec \"$0\" -m 1M -l - < /", binary},
         "Error: unit list '-': cannot read standard input: Is a directory\n"},
        {{binary, "-m", "1M", "-l", "/dev/zero"},
         "Error: unit list '/dev/zero' line 1: longer than " + limit + " bytes\n"},
        {{"/bin/sh", "-c", "exec \"$0\" -m 1M -l - < /dev/zero", binary},
         "Error: unit list '-' line 1: longer than " + limit + " bytes\n"},
    };
    for (const case_row& row : cases) {
        SCOPED_TRACE(row.command.back());
        const program_result result = run_command(row.command);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, 1);
    }
}

// An allocation that fails is reported as such, not as the exception's name. 4 million units
// need some 300 MB; the address space is held to 100 MB.
TEST(run_sequence, running_out_of_memory_ends_the_run_with_one_line) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit allows";
#endif
    // ulimit -v counts in KiB and is inherited by the whole pipeline. Each line is 39 bytes, so
    // the input alone is 156 MB, more than the limit. The shell returns the status of the last
    // command in the pipe, which is the program, whatever happens to yes and head.
    const program_result result = run_command(
        {"/bin/sh", "-c",
         "ulimit -v 100000 && yes '1\tabcdefghijklmnopqrstuvwxyz0123456789' | head -n 4000000 "
         "| \"$0\" -m 1M -l -",
         trevisk_binary()});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error: out of memory\n");
    EXPECT_EQ(result.status, 1);
}

TEST(run_sequence, the_report_is_the_same_under_every_locale) {
    temp_tree tree;
    tree.file("d/caf\xC3\xA9 \xE2\x99\xAB.bin", 1234567);
    tree.file("d/raw\xFF.bin", 7654321);
    std::string first;
    for (const auto& env :
         std::vector<std::map<std::string, std::string>>{{{"LC_ALL", "C"}},
                                                         {{"LANG", "C"}},
                                                         {{"LANG", "C.UTF-8"}},
                                                         {{"LANG", "en_US.UTF-8"}}}) {
        const program_result result = run_trevisk({"-m", "cd700", "d"}, env, tree.root());
        EXPECT_EQ(result.status, 0) << result.err;
        // The first run sets the reference for the others; the checks after the loop then pin its
        // content, so four equal but wrong reports do not pass.
        if (first.empty()) first = result.out;
        EXPECT_EQ(result.out, first);
    }
    EXPECT_NE(first.find("\"d/caf\xC3\xA9 \xE2\x99\xAB.bin\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"d/raw\\uDCFF.bin\""), std::string::npos) << first;
    // The medium's 737148928 bytes less 1234567 and 7654321 leave 728260040.
    EXPECT_NE(first.find("\"free\" : 728260040"), std::string::npos) << first;
}

TEST(run_sequence, a_unit_list_alone_is_a_run_and_global_packing_finds_the_fewest_media) {
    temp_tree tree;
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(tree.path("units.tsv")) << "6\tA\n4\tB\n6\tC\n4\tD\n";
    const program_result batch =
        run_trevisk({"-m", "10", "-i", "6", "-l", "units.tsv"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(batch.status, 0) << batch.err;
    EXPECT_NE(batch.out.find("\"A\""), std::string::npos) << batch.out;

    // 6+4 twice is two media; collection order with a first medium of 6 needs three.
    const program_result global =
        run_trevisk({"-g", "-m", "10", "-l", "units.tsv"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(global.status, 0) << global.err;
    EXPECT_NE(global.out.find("\"index\" : 2"), std::string::npos) << global.out;
    EXPECT_EQ(global.out.find("\"index\" : 3"), std::string::npos) << global.out;
    // The four units add up to 20 bytes, so two media of 10 have nothing free. The text searched
    // for would also match any free size that begins with 1.
    EXPECT_EQ(global.out.find("\"free\" : 1"), std::string::npos) << global.out;

    // The first line is good, but one bad line refuses the whole list: no partial report may
    // appear.
    std::ofstream(tree.path("bad.tsv")) << "6\tA\nsix\tB\n";
    const program_result bad =
        run_trevisk({"-m", "10", "-l", "bad.tsv"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Error: unit list 'bad.tsv' line 2: expected <bytes><TAB><path>\n");
    EXPECT_EQ(bad.status, 1);
}

// 500 small units: the media count is proven at once and the time goes to the last medium, where
// each medium has millions of ways to be filled. Keeping them all took hundreds of megabytes
// within two seconds.
TEST(run_sequence, a_long_global_search_keeps_its_memory_bounded) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine swell the peak";
#endif
    temp_tree tree;
    std::ofstream units(tree.path("units.tsv"));
    // The seed is fixed and the standard defines this generator's sequence, so each run packs the
    // same list.
    std::mt19937_64 rng(7);
    // Sizes run from 50 to 150, about ten units to a medium of 1000.
    for (int i = 0; i < 500; ++i) units << 50 + rng() % 101 << "\tu" << i << "\n";
    // The stream is still in scope during the run, so it has to be closed here or the end of the
    // list could remain in its buffer.
    units.close();
    const program_result result =
        run_trevisk({"-g", "-t", "2", "-m", "1000", "-l", "units.tsv", "-o", "layout.json"},
                    {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_LT(result.peak_kib, 100 * 1024);
}

TEST(run_sequence, iso_planning_writes_lists_whose_images_fit) {
    temp_tree tree;
    // Ten files in each of four folders, from 50000 to 2000000 bytes. The names contain "=", the
    // character that separates the two paths in a list line, so the lists must keep the two uses
    // apart.
    for (int i = 0; i < 40; ++i) {
        tree.file("d/set" + std::to_string(i % 4) + "/f=" + std::to_string(i) + ".bin",
                  (i + 1) * 50000ull);
    }
    // As plain bytes this file would fit with 100000 to spare. With --iso it must be refused,
    // because the file system around it needs room too.
    tree.file("big/almost_a_cd.bin", 737148928 - 100000);
    const program_result too_big =
        run_trevisk({"--iso", "-m", "cd700", "big"}, {{"LANG", "C"}}, tree.root());
    EXPECT_EQ(too_big.status, 1);
    EXPECT_EQ(too_big.err.rfind("File too big for media: ", 0), 0u) << too_big.err;
    EXPECT_NE(too_big.err.find("\tbig/almost_a_cd.bin\nAborting\n"), std::string::npos);

    const program_result planned =
        run_trevisk({"--iso", "-p", "lists", "-m", "10M", "d"}, {{"LANG", "C"}}, tree.root());
    ASSERT_EQ(planned.status, 0) << planned.err;
    // The report opens one brace per medium, so counting them gives the number of media.
    const std::size_t media =
        static_cast<std::size_t>(std::count(planned.out.begin(), planned.out.end(), '{'));
    ASSERT_GE(media, 4u);  // 41 MB of files on 10 MiB media
    std::size_t listed = 0;
    for (std::size_t n = 1; n <= media; ++n) {
        // Numbers are zero-padded to the width of the largest.
        const std::string number = std::to_string(n);
        // With 12 media the third list is medium-03.list; with 9 or fewer no zero is added.
        const std::string name = "lists/medium-" +
                                 std::string(std::to_string(media).size() - number.size(), '0') +
                                 number + ".list";
        const std::string list = tree.read(name);
        listed += static_cast<std::size_t>(std::count(list.begin(), list.end(), '\n'));
        if (list.empty()) continue;
        const std::uint64_t image = image_size(xorriso_tool, tree.path(name));
        // Without this check an image size of 0 would pass the upper bound below unnoticed.
        EXPECT_GT(image, 0u) << name;
        EXPECT_LE(image, 10u * 1048576) << name;
    }
    // One line per file: a file left out or listed twice changes the sum.
    EXPECT_EQ(listed, 40u);
}

TEST(run_sequence, a_folder_that_cannot_be_listed_ends_the_run_with_one_line) {
    temp_tree tree;
    tree.file("d/a.bin", 5);
    tree.file("d/locked/b.bin", 7);
    // The run may happen under another user, who must be able to enter the root folder to reach
    // the one that is locked.
    chmod(tree.root().c_str(), 0755);
    chmod(tree.path("d/locked").c_str(), 0);
    std::vector<std::string> command{trevisk_binary(), "-m", "1K", "-f", "d"};
    if (geteuid() == 0) {
        // Root reads every folder: run as an ordinary user where the system lets us.
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv";
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    const program_result result = run_command(command, {{"LANG", "C"}}, tree.root());
    // 126 and 127 are the usual statuses for a command that cannot be executed or found, here
    // because the other user may not reach the binary. That says nothing about the listing, so the
    // test is skipped.
    if (geteuid() == 0 && (result.status == 126 || result.status == 127))
        GTEST_SKIP() << "the binary is not reachable as nobody";
    EXPECT_EQ(result.err, "Error: cannot list folder 'd/locked': Permission denied\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    // Without its permissions back, an ordinary user could neither list nor empty this folder
    // afterwards.
    chmod(tree.path("d/locked").c_str(), 0755);
}
