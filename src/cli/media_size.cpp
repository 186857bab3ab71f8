// Size texts read by hand against the table: a run of ASCII digits with an optional unit letter,
// or a medium's name, matched in table order.
#include "cli/media_size.hpp"

#include <boost/format.hpp>
#include <limits>

#include "run_exit.hpp"

const std::vector<MediaSizeOption>& media_size_options() {
    static const std::vector<MediaSizeOption> options = {
        {L"<number>   number bytes", L"", 1, false},
        {L"<number>K  number * 1024 bytes (KiB)", L"kK", 1024, false},
        {L"<number>M  number * 1,048,576 bytes (MiB)", L"mM", 1048576, false},
        {L"<number>G  number * 1,073,741,824 bytes", L"gG", 1073741824, false},
        {L"cd650", L"", 681574400, true},
        {L"cd700", L"", 737148928, true},
        {L"cd800", L"", 829423616, true},
        {L"cd900", L"", 912261120, true},
        {L"dvd1", L"", 1460288880, true},
        {L"dvd2", L"", 2652142305, true},
        {L"dvd3", L"", 2920577761, true},
        {L"dvd4", L"", 5315022028, true},
        {L"dvd5", L"", 4702989189, true},
        {L"dvd9", L"", 8536247500, true},
        {L"dvd10", L"", 9395240960, true},
        {L"dvd14", L"", 13239236689, true},
        {L"dvd18", L"", 17072495001, true},
        {L"bdmini", L"", 7791181824, true},
        {L"bdminidd", L"", 15582363648, true},
        {L"bd", L"", 25025314816, true},
        {L"bddd", L"", 50050629632, true},
        // Blank discs as sold, in 2048-byte sectors: what a burner can write on each.
        {L"dvd+r", L"", 2295104ull * 2048, true},
        {L"dvd-r", L"", 2298496ull * 2048, true},
        {L"dvd+r-dl", L"", 4173824ull * 2048, true},
        {L"dvd-r-dl", L"", 4171712ull * 2048, true},
        {L"bd-r", L"", 12219392ull * 2048, true},
        {L"bd-r-dl", L"", 24438784ull * 2048, true},
        {L"bd-r-xl", L"", 48878592ull * 2048, true},   // BD-R XL, 100 GB
        {L"bd-r-qxl", L"", 62500864ull * 2048, true},  // BD-R XL, 128 GB
    };
    return options;
}

namespace {

// A size text longer than this is cut here in the message, which then stays one short line.
constexpr std::size_t max_quoted_size_chars = 40;

[[noreturn]] void size_too_large(const std::wstring& text) {
    const std::wstring quoted = text.size() <= max_quoted_size_chars
                                    ? text
                                    : text.substr(0, max_quoted_size_chars) + L"...";
    fail_run(L"Media size too large: " + quoted + L" (sizes must be below " +
             std::to_wstring(MEDIA_SIZE_LIMIT) + L" bytes)");
}

bool is_ascii_digit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Whether a number row takes this text: its digits, then nothing or one of the row's letters.
bool number_row_matches(const MediaSizeOption& option, const std::wstring& text,
                        std::size_t digits) {
    if (digits == 0) return false;
    if (option.unit_letters.empty()) return digits == text.size();
    return digits + 1 == text.size() && option.unit_letters.find(text.back()) != std::wstring::npos;
}

// The decimal value of the leading digits; leading zeros are allowed, and a value past 64 bits
// refuses the text.
std::uint64_t digits_value(const std::wstring& text, std::size_t digits) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - L'0');
        if (number > (max - digit) / 10) size_too_large(text);
        number = number * 10 + digit;
    }
    return number;
}

}  // namespace

std::uint64_t parse_media_size(std::wstring text) {
    std::size_t digits = 0;
    while (digits < text.size() && is_ascii_digit(text[digits])) ++digits;
    for (const MediaSizeOption& option : media_size_options()) {
        if (option.named) {
            if (text == option.label) return option.bytes;
            continue;
        }
        if (!number_row_matches(option, text, digits)) continue;
        const std::uint64_t number = digits_value(text, digits);
        if (number > std::numeric_limits<std::uint64_t>::max() / option.bytes) size_too_large(text);
        const std::uint64_t bytes = number * option.bytes;
        if (bytes >= MEDIA_SIZE_LIMIT) size_too_large(text);
        return bytes;
    }
    return 0;
}

void print_media_sizes(std::wostream& out) {
    for (const MediaSizeOption& option : media_size_options()) {
        if (option.named) {
            out << boost::wformat(L"%-10s %16d bytes") % option.label % option.bytes << std::endl;
        } else {
            out << option.label << std::endl;
        }
    }
}
