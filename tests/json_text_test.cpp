// JSON strings read back to file-name bytes: every byte string the writer escapes comes back the
// same, other writers' escapes are read, and a string that is not well formed is refused.
#include "text/json_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string round_trip(const std::string& bytes) {
    std::string json, back;
    append_json_string(json, bytes);
    EXPECT_EQ(read_json_string(json, 0, back), json.size());
    return back;
}

}  // namespace

TEST(json_text, bytes_come_back_from_the_strings_written) {
    const std::string specials[] = {"\"",   "\\",           "\t",       std::string(1, '\0'),
                                    "\x7F", "\xC3\xA9",     "\xC2\x85", "\xF0\x9F\x8E\xB5",
                                    "\xFF", "\xED\xA0\x80", "\xC0\xAF", "\xE2\x80"};
    for (const std::string& special : specials) {
        const std::string bytes = "a/" + special + "/b";
        EXPECT_EQ(round_trip(bytes), bytes);
    }
    const unsigned seed = 20261225;
    std::mt19937 random(seed);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 40, ' ');
        for (char& byte : bytes) byte = static_cast<char>(random() % 256);
        ASSERT_EQ(round_trip(bytes), bytes) << "seed " << seed << ", round " << round;
    }
}

TEST(json_text, other_escapes_and_refusals) {
    struct read_case {
        std::string json;
        std::size_t end;  // npos: refused
        std::string bytes;
    };
    const std::size_t refused = std::string_view::npos;
    const read_case cases[] = {
        {"\"a\\/b\\u00e9\\b\\f\\n\\r\\t\" rest", 22, "a/b\xC3\xA9\b\f\n\r\t"},
        {"\"\\ud83c\\udfb5\"", 14, "\xF0\x9F\x8E\xB5"},
        {"\"\\uD800x\"", 9, "\xEF\xBF\xBDx"},  // a lone surrogate that carries no byte
        {"\"open", refused, ""},
        {"\"bad \\q escape\"", refused, ""},
        {"\"short \\u12\"", refused, ""},
        {"no quote", refused, ""},
    };
    for (const read_case& row : cases) {
        SCOPED_TRACE(row.json);
        std::string bytes;
        const std::size_t end = read_json_string(row.json, 0, bytes);
        EXPECT_EQ(end, row.end);
        if (end != refused) {
            EXPECT_EQ(bytes, row.bytes);
        }
    }
}
