// Byte counts, grouped numbers and escaped names for the text layout and the progress line.
#include "text/readable_text.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "base/wide_sum.hpp"
#include "text/json_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::uint64_t unit_step = 1024;
constexpr double decimal_round_up = 1023.95;  // one decimal of this shows as "1024.0": next unit
// The longest double in fixed form with one decimal: 309 digits, the point, the decimal, a sign.
constexpr std::size_t max_fixed_chars = 320;
const wchar_t* const unit_names[] = {L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB"};
// Below 2^53 a byte count is a double exactly, and so is its value in any binary unit.
constexpr std::uint64_t exact_double_bytes = std::uint64_t{1} << 53;

void append_hex(std::wstring& out, std::uint32_t value, int digits) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// The marks a number's text holds, wide or as UTF-8 bytes.
void put_mark(std::wstring& out, wchar_t mark, const std::string&) {
    out += mark;
}
void put_mark(std::string& out, wchar_t, const std::string& mark_utf8) {
    out += mark_utf8;
}
void put_text(std::wstring& out, const wchar_t* text) {
    out += text;
}
void put_text(std::string& out, const wchar_t* text) {
    while (*text != 0) out += static_cast<char>(*text++);  // the units' names are ASCII
}

// Appends the digits [first, last) with the style's separator between groups, as std::num_put
// groups them: sizes from the right, the last size repeating, a size of 0 or below or CHAR_MAX
// leaving the rest whole.
template <typename text_type>
void append_grouped_digits(text_type& out, const char* first, const char* last,
                           const number_style& style) {
    const std::string& sizes = style.grouping;
    std::size_t cuts[max_fixed_chars];  // one per digit at most
    std::size_t count = 0;
    std::size_t rest = static_cast<std::size_t>(last - first);
    for (std::size_t g = 0; !sizes.empty(); g += g + 1 < sizes.size() ? 1 : 0) {
        const char size = sizes[g];
        if (size <= 0 || size == CHAR_MAX || rest <= static_cast<std::size_t>(size)) break;
        rest -= static_cast<std::size_t>(size);
        cuts[count++] = rest;
    }
    std::size_t from = 0;
    while (count > 0) {
        const std::size_t cut = cuts[--count];
        out.append(first + from, first + cut);
        put_mark(out, style.thousands_sep, style.thousands_sep_utf8);
        from = cut;
    }
    out.append(first + from, last);
}

template <typename text_type>
void put_grouped_number(text_type& out, std::uint64_t value, const number_style& style) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    append_grouped_digits(out, digits, end.ptr, style);
}

// Not a finite number: left to the stream, whose words for it these are.
std::string unfinite_text(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

template <typename text_type>
void put_decimal_number(text_type& out, double value, const number_style& style) {
    if (!std::isfinite(value)) {
        const std::string text = unfinite_text(value);
        out.append(text.begin(), text.end());
        return;
    }
    char digits[max_fixed_chars];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    const char* const last = end.ptr;
    const char* point = std::find(static_cast<const char*>(digits), last, '.');
    const char* first = digits;
    if (*first == '-') out += static_cast<typename text_type::value_type>(*first++);
    append_grouped_digits(out, first, point, style);
    if (point == last) return;
    put_mark(out, style.decimal_point, style.decimal_point_utf8);
    out.append(point + 1, last);
}

// bytes / 2^shift with one decimal, as put_decimal_number writes that value (which is exact as a
// double below exact_double_bytes): the tenths rounded to the nearest, a tie to the even one, as
// the conversion of the exact binary value rounds it. A tenth of the time of that conversion on
// the million sizes of a text layout.
template <typename text_type>
void put_tenths(text_type& out, std::uint64_t bytes, unsigned shift, const number_style& style) {
    const wide_sum scaled = wide_sum{bytes} * 10;
    const wide_sum low_bits = (wide_sum{1} << shift) - 1;
    const wide_sum rest = scaled & low_bits;
    const wide_sum half = wide_sum{1} << (shift - 1);
    auto tenths = static_cast<std::uint64_t>(scaled >> shift);
    if (rest > half || (rest == half && tenths % 2 == 1)) ++tenths;
    put_grouped_number(out, tenths / 10, style);
    put_mark(out, style.decimal_point, style.decimal_point_utf8);
    out += static_cast<typename text_type::value_type>('0' + tenths % 10);
}

template <typename text_type>
void put_readable_bytes(text_type& out, std::uint64_t bytes, const number_style& style) {
    if (bytes < unit_step) {
        put_grouped_number(out, bytes, style);
        put_text(out, L" B");
        return;
    }
    double value = static_cast<double>(bytes) / unit_step;
    std::size_t unit = 0;
    while (value >= decimal_round_up && unit + 1 < std::size(unit_names)) {
        value /= unit_step;
        ++unit;
    }
    if (bytes < exact_double_bytes) {
        put_tenths(out, bytes, 10 * (static_cast<unsigned>(unit) + 1), style);
    } else {
        put_decimal_number(out, value, style);
    }
    put_text(out, L" ");
    put_text(out, unit_names[unit]);
}

}  // namespace

number_style::number_style(const std::locale& locale) {
    const auto& punct = std::use_facet<std::numpunct<wchar_t>>(locale);
    thousands_sep = punct.thousands_sep();
    decimal_point = punct.decimal_point();
    grouping = punct.grouping();
    thousands_sep_utf8.clear();
    decimal_point_utf8.clear();
    append_utf8(thousands_sep_utf8, thousands_sep);
    append_utf8(decimal_point_utf8, decimal_point);
}

void append_grouped_number(std::wstring& out, std::uint64_t value, const number_style& style) {
    put_grouped_number(out, value, style);
}
void append_grouped_number(std::string& utf8, std::uint64_t value, const number_style& style) {
    put_grouped_number(utf8, value, style);
}
void append_decimal_number(std::wstring& out, double value, const number_style& style) {
    put_decimal_number(out, value, style);
}
void append_decimal_number(std::string& utf8, double value, const number_style& style) {
    put_decimal_number(utf8, value, style);
}
void append_readable_bytes(std::wstring& out, std::uint64_t bytes, const number_style& style) {
    put_readable_bytes(out, bytes, style);
}
void append_readable_bytes(std::string& utf8, std::uint64_t bytes, const number_style& style) {
    put_readable_bytes(utf8, bytes, style);
}

std::wstring grouped_number(std::uint64_t value, const std::locale& locale) {
    std::wstring text;
    put_grouped_number(text, value, number_style(locale));
    return text;
}

std::wstring decimal_number(double value, const std::locale& locale) {
    std::wstring text;
    put_decimal_number(text, value, number_style(locale));
    return text;
}

std::wstring readable_bytes(std::uint64_t bytes, const std::locale& locale) {
    std::wstring text;
    put_readable_bytes(text, bytes, number_style(locale));
    return text;
}

std::wstring readable_name(const std::wstring& name) {
    std::wstring out;
    out.reserve(name.size());
    for (const wchar_t c : name) {
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (c == L'\\') {
            out += L"\\\\";
        } else if (c == L'\t' || c == L'\n' || c == L'\r') {
            out += c == L'\t' ? L"\\t" : c == L'\n' ? L"\\n" : L"\\r";
        } else if (code >= carried_byte_base + 0x80 && code <= carried_byte_base + 0xFF) {
            out += L"\\x";
            append_hex(out, code - carried_byte_base, 2);
        } else if (json_printable(c)) {
            out += c;
        } else if (code <= 0xFFFF) {
            out += L"\\u";
            append_hex(out, code, 4);
        } else {
            out += L"\\U";
            append_hex(out, code, 8);
        }
    }
    return out;
}

std::wstring readable_path(std::string_view bytes) {
    return readable_name(decode_utf8(bytes));
}

void append_readable_path(std::string& utf8, std::string_view bytes) {
    // A byte readable_name shows as it is: printable ASCII but the backslash.
    const auto shown_as_is = [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; };
    if (std::all_of(bytes.begin(), bytes.end(), shown_as_is)) {
        utf8 += bytes;
    } else {
        utf8 += encode_utf8(readable_path(bytes));
    }
}
