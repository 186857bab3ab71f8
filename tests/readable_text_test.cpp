// Byte counts in binary units, locale grouping and names escaped for showing.
#include "text/readable_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <iomanip>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

namespace {

// A locale's punctuation of numbers as some locales have it, beside the two installed here.
class test_punct : public std::numpunct<wchar_t> {
  public:
    test_punct(wchar_t separator, wchar_t point, std::string sizes)
        : separator_(separator), point_(point), sizes_(std::move(sizes)) {}

  protected:
    wchar_t do_thousands_sep() const override { return separator_; }
    wchar_t do_decimal_point() const override { return point_; }
    std::string do_grouping() const override { return sizes_; }

  private:
    wchar_t separator_, point_;
    std::string sizes_;
};

}  // namespace

// The numbers are formatted from the locale's punctuation without a stream: they must be what a
// stream imbued with the locale writes, for any grouping.
TEST(readable_text, numbers_are_what_a_stream_writes) {
    std::vector<std::locale> locales{std::locale::classic(), std::locale("en_US.UTF-8")};
    const std::pair<wchar_t, std::string> punctuations[] = {
        {L'.', "\3"},
        {L'\u202F', "\3\2"},
        {L'\'', "\1"},
        {L',', "\2\0"},
        {L',', std::string("\4") + char(CHAR_MAX)},
        {L',', std::string(1, char(-1))},
        {L' ', "\3\3\1"},
        {L',', ""}};
    for (const auto& [separator, sizes] : punctuations) {
        locales.emplace_back(std::locale::classic(), new test_punct(separator, L',', sizes));
    }
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    for (std::size_t k = 0; k < locales.size(); ++k) {
        SCOPED_TRACE("locale " + std::to_string(k));
        for (int i = 0; i < 2000; ++i) {
            // Every number of digits, and halves at one decimal where rounding can go either way.
            const std::uint64_t value = random() >> (random() % 64);
            const double share = static_cast<double>(random() % 200000) / 20.0 / (1 + i % 3);
            std::wostringstream integer, fixed;
            integer.imbue(locales[k]);
            fixed.imbue(locales[k]);
            integer << value;
            fixed << std::fixed << std::setprecision(1) << share;
            ASSERT_EQ(grouped_number(value, locales[k]), integer.str()) << value;
            ASSERT_EQ(decimal_number(share, locales[k]), fixed.str()) << share;
            // The UTF-8 forms are the same text.
            std::string utf8;
            const number_style style(locales[k]);
            append_grouped_number(utf8, value, style);
            utf8 += ' ';
            append_readable_bytes(utf8, value, style);
            ASSERT_EQ(utf8, encode_utf8(integer.str() + L" " + readable_bytes(value, locales[k])));
        }
        std::wostringstream large;
        large.imbue(locales[k]);
        large << std::fixed << std::setprecision(1) << 1.5e300;
        EXPECT_EQ(decimal_number(1.5e300, locales[k]), large.str());
    }
}

// A size in a binary unit is what a stream writes of its value with one decimal, halves rounded
// as the stream rounds them (to the even tenth), in every unit and past 2^53 bytes.
TEST(readable_text, sizes_are_what_a_stream_writes_of_their_value) {
    const wchar_t* const names[] = {L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB"};
    const auto streamed = [&names](std::uint64_t bytes, const std::locale& locale) {
        std::wostringstream text;
        text.imbue(locale);
        if (bytes < 1024) {
            text << bytes << L" B";
            return text.str();
        }
        double value = static_cast<double>(bytes) / 1024;
        std::size_t unit = 0;
        for (; value >= 1023.95 && unit + 1 < 6; ++unit) value /= 1024;
        text << std::fixed << std::setprecision(1) << value << L" " << names[unit];
        return text.str();
    };
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 random(seed);
    const std::locale locales[] = {std::locale::classic(), std::locale("en_US.UTF-8")};
    for (int i = 0; i < 20000; ++i) {
        const unsigned shift = 10 * (1 + static_cast<unsigned>(random() % 6));
        std::uint64_t bytes = random() >> (random() % 64);
        if (i % 2 == 0) {
            // A tie at the tenths: bytes * 10 / 2^shift ends in exactly .5.
            bytes = ((random() % 20000) * 2 + 1) << (shift - 2);
        } else if (i % 5 == 0) {
            bytes = (random() % 10240) << (shift - 10);  // below ten of the unit
        }
        for (const std::locale& locale : locales) {
            ASSERT_EQ(readable_bytes(bytes, locale), streamed(bytes, locale)) << bytes;
        }
    }
    for (const std::uint64_t bytes : {std::uint64_t{1280}, std::uint64_t{1} << 53,
                                      (std::uint64_t{1} << 53) - 1, ~std::uint64_t{0}}) {
        EXPECT_EQ(readable_bytes(bytes, std::locale::classic()),
                  streamed(bytes, std::locale::classic()))
            << bytes;
    }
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
