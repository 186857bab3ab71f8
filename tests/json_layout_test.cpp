// The JSON layout: its text to the byte, its escaping, its independence of the locale, and a
// standard JSON reader getting the exact paths and numbers back.
#include "report/json_layout.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scan/path_store.hpp"
#include "support/temp_tree.hpp"
#include "text/json_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::uint64_t max64 = 18446744073709551615u;
constexpr std::uint64_t two63 = 9223372036854775808u;

// A unit given by its path as text; the report reads the path's UTF-8 bytes.
struct wide_item {
    std::wstring path;
    std::uint64_t size;
};

std::vector<SourceItem> items_of(const std::vector<wide_item>& wide) {
    std::vector<SourceItem> units;
    for (const wide_item& item : wide)
        units.push_back({process_paths().keep(encode_utf8(item.path)), item.size});
    return units;
}

struct report_case {
    const char* name;
    std::vector<wide_item> units;
    std::vector<std::uint64_t> order;
    media_capacity capacity;
    std::string document;  // UTF-8
};

std::vector<std::uint64_t> collection_order(std::size_t count) {
    std::vector<std::uint64_t> order;
    for (std::size_t i = 0; i < count; ++i) order.push_back(i);
    return order;
}

std::string report(const std::vector<std::uint64_t>& order, const std::vector<SourceItem>& units,
                   const media_capacity& capacity, const std::vector<medium_space>& spaces = {}) {
    std::wostringstream out;
    write_layout(out, order, units, capacity, spaces);
    return encode_utf8(out.str());
}

// What is left to read from file.
std::string read_rest(std::FILE* file) {
    std::string bytes;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    return bytes;
}

// The same document as the bytes written straight to a file.
std::string byte_report(const std::vector<std::uint64_t>& order,
                        const std::vector<SourceItem>& units, const media_capacity& capacity,
                        const std::vector<medium_space>& spaces = {}) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) throw std::runtime_error("no temporary file");
    utf8_file_buf buffer(file);
    write_layout(buffer, order, units, capacity, spaces);
    std::string bytes;
    if (!buffer.failed() && std::fflush(file) == 0) {
        std::rewind(file);
        bytes = read_rest(file);
    }
    std::fclose(file);
    return bytes;
}

// One medium record as the report writes it, for the cases after the worked examples.
std::string medium(std::uint64_t index, const std::vector<std::string>& files, std::uint64_t free) {
    std::string text =
        "    {\n        \"index\" : " + std::to_string(index) + ",\n        \"files\" : [\n";
    for (std::size_t k = 0; k < files.size(); ++k) {
        text += "            \"" + files[k] + "\"" + (k + 1 < files.size() ? ",\n" : "\n");
    }
    return text + "        ],\n        \"free\" : " + std::to_string(free) + "\n    }";
}

std::string document(const std::vector<std::string>& media) {
    std::string text = "[\n";
    for (std::size_t m = 0; m < media.size(); ++m) {
        text += media[m] + (m + 1 < media.size() ? ",\n" : "\n");
    }
    return text + "]";
}

const std::vector<wide_item> example_items = {
    {L"C:/data/a.bin", 600}, {L"C:/data/b.bin", 300}, {L"C:/data/c.bin", 500}};

}  // namespace

TEST(json_layout, writes_each_layout_to_the_byte) {
    const report_case cases[] = {
        {"worked example",
         example_items,
         {0, 1, 2},
         {700, 1000},
         "[\n"
         "    {\n"
         "        \"index\" : 1,\n"
         "        \"files\" : [\n"
         "            \"C:/data/a.bin\"\n"
         "        ],\n"
         "        \"free\" : 100\n"
         "    },\n"
         "    {\n"
         "        \"index\" : 2,\n"
         "        \"files\" : [\n"
         "            \"C:/data/b.bin\",\n"
         "            \"C:/data/c.bin\"\n"
         "        ],\n"
         "        \"free\" : 200\n"
         "    }\n"
         "]"},
        {"worked example, first unit misses medium 1",
         example_items,
         {0, 1, 2},
         {500, 1000},
         "[\n"
         "    {\n"
         "        \"index\" : 1,\n"
         "        \"files\" : [\n"
         "        ],\n"
         "        \"free\" : 500\n"
         "    },\n"
         "    {\n"
         "        \"index\" : 2,\n"
         "        \"files\" : [\n"
         "            \"C:/data/a.bin\",\n"
         "            \"C:/data/b.bin\"\n"
         "        ],\n"
         "        \"free\" : 100\n"
         "    },\n"
         "    {\n"
         "        \"index\" : 3,\n"
         "        \"files\" : [\n"
         "            \"C:/data/c.bin\"\n"
         "        ],\n"
         "        \"free\" : 500\n"
         "    }\n"
         "]"},
        {"the ordering, not the list, decides",
         example_items,
         {2, 0, 1},
         {700, 1000},
         document({medium(1, {"C:/data/c.bin"}, 200),
                   medium(2, {"C:/data/a.bin", "C:/data/b.bin"}, 100)})},
        {"no units", {}, {}, {700, 1000}, "[\n]"},
        {"exact fit, then a unit of size 0 on the full medium",
         {{L"full", 100}, {L"zero", 0}, {L"one", 1}},
         {0, 1, 2},
         {100, 100},
         document({medium(1, {"full", "zero"}, 0), medium(2, {"one"}, 99)})},
        {"first medium larger than the rest",
         {{L"a", 600}, {L"b", 300}, {L"c", 100}, {L"d", 50}, {L"e", 60}},
         collection_order(5),
         {1000, 100},
         document({medium(1, {"a", "b", "c"}, 0), medium(2, {"d"}, 50), medium(3, {"e"}, 40)})},
        {"values of 2^63 and above",
         {{L"a", two63 - 1}, {L"b", two63 + 1}, {L"c", 0}, {L"d", two63 - 1}},
         collection_order(4),
         {max64, max64},
         document(
             {medium(1, {"a"}, two63), medium(2, {"b", "c"}, two63 - 2), medium(3, {"d"}, two63)})},
        {"the largest free value",
         {{L"z", 0}},
         {0},
         {max64, max64},
         document({medium(1, {"z"}, max64)})},
    };
    for (const report_case& row : cases) {
        SCOPED_TRACE(row.name);
        const std::vector<SourceItem> units = items_of(row.units);
        EXPECT_EQ(report(row.order, units, row.capacity), row.document);
        EXPECT_EQ(byte_report(row.order, units, row.capacity), row.document);
    }
}

TEST(json_layout, follows_unit_numbers_past_256) {
    std::vector<SourceItem> units;
    std::vector<std::uint64_t> order;
    std::vector<std::vector<std::string>> media(3);
    for (std::uint64_t i = 0; i < 300; ++i) {
        units.push_back({process_paths().keep("u" + std::to_string(i)), 1});
        order.push_back(299 - i);
        media[i / 100].push_back("u" + std::to_string(299 - i));
    }
    const std::string expected =
        document({medium(1, media[0], 0), medium(2, media[1], 0), medium(3, media[2], 0)});
    EXPECT_EQ(report(order, units, {100, 100}), expected);
    EXPECT_EQ(byte_report(order, units, {100, 100}), expected);
}

TEST(json_layout, writes_a_layout_larger_than_one_piece_whole) {
    // Long paths of plain, escaped and multi-byte characters, so that the pieces the report is
    // handed on in end at many different places.
    std::vector<SourceItem> units;
    for (std::uint64_t i = 0; i < 3000; ++i) {
        const std::string path = "/data/" + std::string(i % 97, 'a') +
                                 (i % 3 == 0 ? "\"\xC3\xA9" : "/") + std::to_string(i) +
                                 (i % 5 == 0 ? "\xFF" : ".bin");
        units.push_back({process_paths().keep(path), i % 7});
    }
    const std::vector<std::uint64_t> order = collection_order(units.size());
    const std::string bytes = byte_report(order, units, {1000, 1000});
    EXPECT_GT(bytes.size(), std::size_t{3} << 16);
    EXPECT_EQ(bytes, report(order, units, {1000, 1000}));
}

TEST(json_layout, media_that_open_at_the_edges_of_its_pieces_are_written_whole) {
    // The document is made in pieces of 512 units on several cores: media that open on a
    // piece's first unit, empty media there, and a medium that spans pieces.
    const std::size_t count = 7000;
    std::vector<SourceItem> units;
    for (std::size_t i = 0; i < count; ++i) {
        // A unit of 20 fills a medium of its own: one opens there, and on unit 0 the first
        // medium (of 5) stays empty.
        const bool opens = i == 0 || i == 2048 || i == 4096 || i == 4097 || i % 1000 == 999;
        units.push_back({process_paths().keep("d/" + std::to_string(i)), opens ? 20u : 1u});
    }
    const std::vector<std::uint64_t> order = collection_order(count);
    std::vector<std::string> media;
    std::vector<std::string> files;
    std::uint64_t free = 5;
    for (std::size_t i = 0; i < count; ++i) {
        if (units[i].size > free) {
            media.push_back(medium(media.size() + 1, files, free));
            files.clear();
            free = 20;
        }
        free -= units[i].size;
        files.push_back("d/" + std::to_string(i));
    }
    media.push_back(medium(media.size() + 1, files, free));
    EXPECT_EQ(byte_report(order, units, {5, 20}), document(media));
    EXPECT_EQ(report(order, units, {5, 20}), document(media));

    // Settled media: two open on unit 2048 (the first of them empty), one on 6143, and one
    // after the last unit, which the document never shows.
    const std::vector<medium_space> spaces = {
        {100, 1, 0}, {100, 2, 2048}, {100, 3, 2048}, {100, 4, 6143}, {100, 5, count}};
    const auto names = [](std::size_t begin, std::size_t end) {
        std::vector<std::string> listed;
        for (std::size_t i = begin; i < end; ++i) listed.push_back("d/" + std::to_string(i));
        return listed;
    };
    const std::string settled =
        document({medium(1, names(0, 2048), 1), medium(2, {}, 2), medium(3, names(2048, 6143), 3),
                  medium(4, names(6143, count), 4)});
    EXPECT_EQ(byte_report(order, units, {100, 100}, spaces), settled);
    EXPECT_EQ(report(order, units, {100, 100}, spaces), settled);
}

TEST(json_layout, escapes_strings) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\b", L"\"a\\\\b\""},
        {L"a\tb", L"\"a\\tb\""},
        {L"\b\n\f\r", L"\"\\b\\n\\f\\r\""},
        {L"\x01|\x1F|\x7F", L"\"\\u0001|\\u001F|\\u007F\""},
        {L"/data/x.bin", L"\"/data/x.bin\""},
        {L"caf\u00E9 \u65E5\u672C \U0001F3B5", L"\"caf\u00E9 \u65E5\u672C \U0001F3B5\""},
        {L"\u0085|\u2028|\uFFFF", L"\"\\u0085|\\u2028|\\uFFFF\""},
        // Not printable above U+FFFF: a UTF-16 surrogate pair.
        {L"\U0010FFFF", L"\"\\uDBFF\\uDFFF\""},
        // Carried file-name bytes.
        {std::wstring(L"raw") + wchar_t(0xDC80) + wchar_t(0xDCAB) + wchar_t(0xDCFF),
         L"\"raw\\uDC80\\uDCAB\\uDCFF\""},
        {L"", L"\"\""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(encode_utf8(row.second));
        std::wstring out = L"x";
        append_json_string(out, row.first);
        EXPECT_EQ(out, L"x" + row.second);
    }
    // Inside a report, as a path.
    const std::vector<SourceItem> units = items_of({{L"q\"\\\t\x01/\u00E9", 1}});
    EXPECT_EQ(report({0}, units, {10, 10}),
              document({medium(1, {"q\\\"\\\\\\t\\u0001/\xC3\xA9"}, 9)}));
}

namespace {

// The escaping of a path's bytes as the report did it through wide text.
std::string escaped_through_wide_text(const std::string& bytes) {
    std::wstring json;
    append_json_string(json, decode_utf8(bytes));
    return encode_utf8(json);
}

}  // namespace

TEST(json_layout, escapes_file_name_bytes_as_through_wide_text) {
    // Each special byte or sequence at every place in and around an eight-byte stretch, between
    // runs of plain bytes.
    const std::string specials[] = {
        // escaped by name or as \u00XX, and plain ASCII at the ends of its range
        "\"", "\\", "\t", "\x01", "\x1F", "\x7F", std::string(1, '\0'), " ", "~",
        // valid sequences, printable or not (U+0085, U+2028, U+10FFFF and U+FFFF are not)
        "\xC3\xA9", "\xF0\x9F\x8E\xB5", "\xC2\x85", "\xE2\x80\xA8", "\xF4\x8F\xBF\xBF",
        "\xEF\xBF\xBF",
        // invalid: a lone byte, cut short, overlong, a surrogate, past U+10FFFF
        "\xFF", "\x80", "\xC3", "\xE2\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
    for (const std::string& special : specials) {
        for (std::size_t before = 0; before <= 17; ++before) {
            const std::string bytes = std::string(before, 'p') + special + std::string(9, 'q');
            SCOPED_TRACE(escaped_through_wide_text(bytes));
            std::string out = "x";
            append_json_string(out, bytes);
            EXPECT_EQ(out, "x" + escaped_through_wide_text(bytes));
        }
    }
    std::string out;
    append_json_string(out, std::string("a\"\\\x01\xC3\xA9\xFF\xE2\x80\xA8", 10));
    EXPECT_EQ(out, "\"a\\\"\\\\\\u0001\xC3\xA9\\uDCFF\\u2028\"");

    // Seeded random byte strings, mostly plain, some of any byte.
    const unsigned seed = 20261224;
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 40, ' ');
        for (char& byte : bytes) {
            byte = static_cast<char>(random() % 4 == 0 ? random() % 256 : 0x20 + random() % 95);
        }
        out.clear();
        append_json_string(out, bytes);
        ASSERT_EQ(out, escaped_through_wide_text(bytes)) << "seed " << seed << ", round " << round;
    }
}

namespace {

// A stream locale that groups digits in threes with a comma.
struct grouping_punct : std::numpunct<wchar_t> {
    std::string do_grouping() const override { return "\3"; }
    wchar_t do_thousands_sep() const override { return L','; }
};

}  // namespace

TEST(json_layout, is_the_same_under_every_locale) {
    const std::vector<SourceItem> units =
        items_of({{L"caf\u00E9 \u266B", 1234567}, {L"\u65E5", 7654321}});
    const std::string expected =
        document({medium(1, {"caf\xC3\xA9 \xE2\x99\xAB", "\xE6\x97\xA5"}, 1000000000 - 8888888)});
    // The process locale as the run sets it up: C library and C++ global alike.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const std::locale saved_global;
    for (const char* name : {"C", "POSIX", "C.UTF-8", "en_US.UTF-8"}) {
        SCOPED_TRACE(name);
        try {
            std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
            continue;  // not installed here; the grouping stream below still groups
        }
        EXPECT_EQ(report({0, 1}, units, {1000000000, 1000000000}), expected);
    }
    std::locale::global(saved_global);
    std::setlocale(LC_ALL, saved.c_str());

    std::wostringstream grouped;
    grouped.imbue(std::locale(std::locale::classic(), new grouping_punct));
    grouped << 1234567 << L'|';
    write_layout(grouped, {0, 1}, units, {1000000000, 1000000000});
    grouped << L'|' << 1234567;
    EXPECT_EQ(encode_utf8(grouped.str()), "1,234,567|" + expected + "|1,234,567");
}

TEST(json_layout, a_json_reader_gets_the_exact_paths_and_numbers_back) {
    temp_tree tree;
    const std::vector<SourceItem> units = items_of({
        {L"/data/q\"b\\t\tn\nc\x01 d\x7F", 5},
        {L"/data/caf\u00E9 \u65E5 \U0001F3B5", two63 + 3},
        {decode_utf8("/data/raw\xFF\x80.bin"), 0},
        {L"/data/\U0010FFFF\u2028\uFFFF", two63},
    });
    const std::string report_path = tree.path("report.json");
    std::FILE* file = std::fopen(report_path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        utf8_file_buf buffer(file);
        std::wostream out(&buffer);
        write_layout(out, {0, 1, 2, 3}, units, {max64, two63 + 10});
        out.flush();
        EXPECT_FALSE(buffer.failed());
    }
    ASSERT_EQ(std::fclose(file), 0);

    // Each path back as the hex of its file-name bytes (surrogateescape), each number in decimal.
    const std::string script =
        "import json, sys\n"
        "for m in json.load(open(sys.argv[1], encoding='utf-8')):\n"
        "    print(list(m.keys()), m['index'], m['free'])\n"
        "    for f in m['files']: print(f.encode('utf-8', 'surrogateescape').hex())\n";
    std::ofstream(tree.path("read.py")) << script;
    const std::string command = "python3 " + tree.path("read.py") + " " + report_path;
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const std::string output = read_rest(pipe);
    ASSERT_EQ(pclose(pipe), 0) << output;

    const auto hex = [](const std::string& path) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (const unsigned char byte : path) {
            text += digits[byte >> 4];
            text += digits[byte & 0xF];
        }
        return text + "\n";
    };
    const std::string keys = "['index', 'files', 'free'] ";
    // Medium 1 takes 5 and 2^63+3 (free 2^64-1-2^63-8), then 0; the last unit opens medium 2.
    const std::string expected = keys + "1 " + std::to_string(max64 - two63 - 8) + "\n" +
                                 hex(units[0].path.str()) + hex(units[1].path.str()) +
                                 hex(units[2].path.str()) + keys + "2 10\n" +
                                 hex(units[3].path.str());
    EXPECT_EQ(output, expected);
}
