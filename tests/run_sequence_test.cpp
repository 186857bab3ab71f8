// Whole runs of the binary: unit order across options, verbose framing, the output file and its
// failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"

namespace {

bool starts_with(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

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
    const std::string listing_sub_first =
        "c/sub\t5\nc/x.bin\t7\na/x.bin\t7\nb/x.bin\t7\nd/x.bin\t7\n";
    EXPECT_TRUE(starts_with(result.out, listing_x_first) ||
                starts_with(result.out, listing_sub_first))
        << result.out;
    EXPECT_EQ(result.err, "");
}

TEST(run_sequence, verbose_framing_and_the_output_file) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    const program_result to_stdout =
        run_trevisk({"-v", "-m", "1000", "d"}, {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
    const std::string document =
        "[\n    {\n        \"index\" : 1,\n        \"files\" : [\n            \"d/a.bin\"\n"
        "        ],\n        \"free\" : 400\n    }\n]";
    EXPECT_TRUE(starts_with(to_stdout.out, "d/a.bin\t600\n")) << to_stdout.out;
    EXPECT_NE(to_stdout.out.find("\nUnoptimized ordering\n\n" + document + "\n\n"),
              std::string::npos)
        << to_stdout.out;
    const std::string tail = "\nOptimized ordering\n\n" + document + "\n\n";
    ASSERT_GE(to_stdout.out.size(), tail.size());
    EXPECT_EQ(to_stdout.out.substr(to_stdout.out.size() - tail.size()), tail);
    EXPECT_NE(to_stdout.out.find("\nRuntime: "), std::string::npos);

    const program_result to_file = run_trevisk({"-v", "-m", "1000", "-o", "out.json", "d"},
                                               {{"LANG", "C.UTF-8"}}, tree.root());
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_EQ(tree.read("out.json"), document);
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
    const program_result no_folder = run_trevisk({"-m", "1000", "-o", "missing/out.json", "d"},
                                                 {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(no_folder.out, "Couldn't open file for JSON output: missing/out.json\n");
    EXPECT_EQ(no_folder.err, "");
    EXPECT_EQ(no_folder.status, 1);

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
        if (first.empty()) first = result.out;
        EXPECT_EQ(result.out, first);
    }
    EXPECT_NE(first.find("\"d/caf\xC3\xA9 \xE2\x99\xAB.bin\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"d/raw\\uDCFF.bin\""), std::string::npos) << first;
    EXPECT_NE(first.find("\"free\" : 728260040"), std::string::npos) << first;
}
