// Unit lists: the accepted lines, and the error naming the file and line of a malformed one.
#include "scan/unit_list.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "run_exit.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

// Runs the step and returns the text of the run_exit it throws, checking on the way that the
// status is 1 and the stream is the error stream. Those checks are EXPECTs, so the text still
// comes back when one fails. A step that throws nothing yields "(no failure)", which equals no
// expected message, so a missing error shows up as a text mismatch. Other exception types pass
// through to the test framework.
std::wstring failure_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const run_exit& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.stream, console_stream::err);
        return e.text;
    }
    return L"(no failure)";
}

}  // namespace

TEST(unit_list, reads_sizes_and_paths_as_given) {
    struct case_row {
        const char* what;
        std::string text;
        std::vector<std::pair<std::uint64_t, std::wstring>> units;
    };
    const case_row cases[] = {
        {"empty list", "", {}},
        {"two lines", "10\ta.txt\n20\tdir/b c.mkv\n", {{10, L"a.txt"}, {20, L"dir/b c.mkv"}}},
        {"no final line end", "7\tx", {{7, L"x"}}},
        {"CRLF line ends", "5\tone\r\n6\ttwo\r\n", {{5, L"one"}, {6, L"two"}}},
        {"tab inside the path", "1\ta\tb\n", {{1, L"a\tb"}}},
        {"zero bytes and leading zeros", "0\tempty\n007\tseven\n", {{0, L"empty"}, {7, L"seven"}}},
        {"largest count", "18446744073709551615\tbig\n", {{18446744073709551615ull, L"big"}}},
        {"UTF-8 path", "3\tcaf\xC3\xA9/\xF0\x9F\x8E\xB5\n", {{3, L"caf\u00E9/\U0001F3B5"}}},
        {"invalid byte kept as escape",
         "4\tbad\xFF\n",
         {{4, std::wstring(L"bad") + wchar_t(0xDCFF)}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        const std::vector<SourceItem> items =
            parse_unit_list(row.text, L"list.tsv", process_paths());
        // Must stop the test on a mismatch, since the loop below indexes row.units by positions in
        // items.
        ASSERT_EQ(items.size(), row.units.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].size, row.units[i].first);
            EXPECT_EQ(decode_utf8(items[i].path), row.units[i].second);
            // Holds for paths with folders too: "dir/b c.mkv" also starts at 0.
            EXPECT_EQ(items[i].path.relative_start(), 0u);
        }
    }
}

TEST(unit_list, malformed_line_names_file_and_line) {
    struct case_row {
        std::string text;
        std::wstring error;
    };
    const std::wstring expected = L": expected <bytes><TAB><path>\n";
    const std::wstring prefix = L"Error: unit list 'x.tsv' line ";
    const case_row cases[] = {
        {"10 a.txt\n", prefix + L"1" + expected},
        {"1\ta\n2\tb\n3 c\n", prefix + L"3" + expected},
        {"1\ta\n\n2\tb\n", prefix + L"2" + expected},
        {"\ta\n", prefix + L"1" + expected},
        {"5\t\n", prefix + L"1" + expected},
        {"5\t", prefix + L"1" + expected},
        {"-5\ta\n", prefix + L"1" + expected},
        {"+5\ta\n", prefix + L"1" + expected},
        {" 5\ta\n", prefix + L"1" + expected},
        {"5 \ta\n", prefix + L"1" + expected},
        {"1e3\ta\n", prefix + L"1" + expected},
        {"1\ta\n18446744073709551616\tb\n", prefix + L"2: byte count out of range\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(failure_of([&] { parse_unit_list(row.text, L"x.tsv", process_paths()); }),
                  row.error);
    }
}

TEST(unit_list, reads_a_file_or_standard_input) {
    temp_tree tree;
    const std::string name = tree.path("units \xC3\xA9.tsv");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read.
    std::ofstream(name, std::ios::binary) << "100\tfirst\n200\tsecond\n";
    const std::vector<SourceItem> from_file = read_unit_list(decode_utf8(name));
    ASSERT_EQ(from_file.size(), 2u);
    EXPECT_EQ(from_file[1].path, "second");
    EXPECT_EQ(from_file[1].size, 200u);

    std::istringstream input("9\tpiped\n");
    std::streambuf* const saved = std::cin.rdbuf(input.rdbuf());
    const std::vector<SourceItem> from_stdin = read_unit_list(L"-");
    // Put back before the ASSERT, which may return early: std::cin must not keep pointing at the
    // buffer of input once that is destroyed.
    std::cin.rdbuf(saved);
    ASSERT_EQ(from_stdin.size(), 1u);
    EXPECT_EQ(from_stdin[0].path, "piped");

    std::ofstream(tree.path("bad.tsv"), std::ios::binary) << "1\tok\nnot a line\n";
    EXPECT_EQ(failure_of([&] { read_unit_list(decode_utf8(tree.path("bad.tsv"))); }),
              L"Error: unit list '" + decode_utf8(tree.path("bad.tsv")) +
                  L"' line 2: expected <bytes><TAB><path>\n");
    // Failures of the file as a whole name no line, only the system's reason.
    const std::wstring missing = decode_utf8(tree.path("missing.tsv"));
    EXPECT_EQ(
        failure_of([&] { read_unit_list(missing); }),
        L"Error: unit list '" + missing + L"': cannot be opened: No such file or directory\n");
    // On Linux a folder can be opened for reading and fails only at the read, hence "cannot be
    // read" here against "cannot be opened" above.
    const std::wstring folder = decode_utf8(tree.folder("a folder"));
    EXPECT_EQ(failure_of([&] { read_unit_list(folder); }),
              L"Error: unit list '" + folder + L"': cannot be read: Is a directory\n");
}

// A line may hold max_unit_list_line_bytes bytes before its line end, however the chunks fall;
// one byte more ends the run at that line without reading further.
TEST(unit_list, a_line_past_the_limit_ends_the_run) {
    const std::size_t limit = max_unit_list_line_bytes;
    ASSERT_GT(limit, static_cast<std::size_t>(PATH_MAX));
    // The count and tab take 2 bytes, so limit - 2 path bytes make a line of exactly limit bytes.
    const std::string longest = "7\t" + std::string(limit - 2, 'p');
    const std::string too_long = longest + "p";
    const std::wstring error = L": longer than " + std::to_wstring(limit) + L" bytes\n";
    const std::vector<SourceItem> items =
        parse_unit_list("1\ta\n" + longest + "\n", L"x.tsv", process_paths());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].path.size(), limit - 2);
    EXPECT_EQ(items[1].size, 7u);
    // The last line may fill the limit without a line end as well.
    EXPECT_EQ(parse_unit_list(longest, L"x.tsv", process_paths()).size(), 1u);
    EXPECT_EQ(failure_of([&] {
                  parse_unit_list("1\ta\n" + too_long + "\n2\tb\n", L"x.tsv", process_paths());
              }),
              L"Error: unit list 'x.tsv' line 2" + error);
    EXPECT_EQ(failure_of([&] { parse_unit_list(too_long, L"x.tsv", process_paths()); }),
              L"Error: unit list 'x.tsv' line 1" + error);

    // A file past the read chunk: the line runs over several chunks and is still judged whole.
    temp_tree tree;
    std::string chunked;
    for (int i = 0; i < 40; ++i) chunked += "3\t" + std::string(limit - 2, 'q') + "\n";
    std::ofstream(tree.path("long.tsv"), std::ios::binary) << chunked << too_long << "\n";
    EXPECT_EQ(failure_of([&] { read_unit_list(decode_utf8(tree.path("long.tsv"))); }),
              L"Error: unit list '" + decode_utf8(tree.path("long.tsv")) + L"' line 41" + error);
    // An endless line with no line end: the call can return only because reading stops once the
    // limit is passed.
    EXPECT_EQ(failure_of([] { read_unit_list(L"/dev/zero"); }),
              L"Error: unit list '/dev/zero' line 1" + error);
}
