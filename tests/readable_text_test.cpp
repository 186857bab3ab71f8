// Byte counts in binary units, locale grouping and names escaped for showing.
#include "text/readable_text.hpp"

#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "text/text.hpp"

TEST(readable_text, bytes_in_binary_units) {
    const std::locale grouped("en_US.UTF-8");
    const struct {
        std::uint64_t bytes;
        const char* classic;
        const char* en_us;
    } cases[] = {
        {0, "0 B", "0 B"},
        {1023, "1023 B", "1,023 B"},
        {1024, "1.0 KiB", "1.0 KiB"},
        {1536, "1.5 KiB", "1.5 KiB"},
        {1048524, "1023.9 KiB", "1,023.9 KiB"},  // just below where one decimal shows 1024.0
        {1048525, "1.0 MiB", "1.0 MiB"},
        {25025314816, "23.3 GiB", "23.3 GiB"},
        {1099511627776, "1.0 TiB", "1.0 TiB"},
        {18446744073709551615u, "16.0 EiB", "16.0 EiB"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(encode_utf8(readable_bytes(row.bytes, std::locale::classic())), row.classic);
        EXPECT_EQ(encode_utf8(readable_bytes(row.bytes, grouped)), row.en_us);
    }
    EXPECT_EQ(encode_utf8(grouped_number(1234567, grouped)), "1,234,567");
    EXPECT_EQ(encode_utf8(decimal_number(1234.56, grouped)), "1,234.6");
}

TEST(readable_text, names_keep_no_control_character) {
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"plain/name.txt", "plain/name.txt"},
        {"caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC", "caf\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"back\\slash", "back\\\\slash"},
        {"\x01\x7F", "\\u0001\\u007F"},
        {"bytes \xFF\xC3(", "bytes \\xFF\\xC3("},
        {"\xC2\x9B"
         "2J",
         "\\u009B2J"},                        // the C1 control sequence introducer
        {"\xF0\x9F\xBF\xBE", "\\U0001FFFE"},  // a noncharacter above U+FFFF
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(encode_utf8(readable_name(decode_utf8(row.name))), row.shown);
    }
}
