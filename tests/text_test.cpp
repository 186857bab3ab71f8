// UTF-8 decoding with byte escapes, and its round trip.
#include "text/text.hpp"

#include <gtest/gtest.h>

TEST(text, decodes_and_round_trips_every_byte_sequence) {
    struct case_row {
        std::string bytes;
        std::wstring text;
    };
    // A byte outside a valid sequence becomes the unit 0xDC00 plus its value, so 0xFF gives
    // 0xDCFF. A rejected sequence is escaped byte by byte: the four bytes past U+10FFFF give four
    // units.
    const case_row cases[] = {
        {"plain", L"plain"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
        {"bad\xFF", std::wstring(L"bad") + wchar_t(0xDCFF)},
        {"\xC3", std::wstring(1, wchar_t(0xDCC3))},                    // cut short
        {"\xC0\xAF", std::wstring{wchar_t(0xDCC0), wchar_t(0xDCAF)}},  // overlong "/"
        {"\xED\xA0\x80", std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}},
        {"\xF4\x90\x80\x80", std::wstring{wchar_t(0xDCF4), wchar_t(0xDC90), wchar_t(0xDC80),
                                          wchar_t(0xDC80)}},  // past U+10FFFF
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(decode_utf8(row.bytes), row.text);
        // Distinct escapes let encoding restore even malformed input exactly, which a shared
        // replacement character could not do.
        EXPECT_EQ(encode_utf8(decode_utf8(row.bytes)), row.bytes);
    }
}
