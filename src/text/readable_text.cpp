// Byte counts, grouped numbers and escaped names for the text layout and the progress line.
#include "text/readable_text.hpp"

#include <iomanip>
#include <sstream>

#include "text/json_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::uint64_t unit_step = 1024;
constexpr double decimal_round_up = 1023.95;  // one decimal of this shows as "1024.0": next unit
const wchar_t* const unit_names[] = {L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB"};

void append_hex(std::wstring& out, std::uint32_t value, int digits) {
    static const wchar_t hex[] = L"0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

std::wstring grouped_number(std::uint64_t value, const std::locale& locale) {
    std::wostringstream text;
    text.imbue(locale);
    text << value;
    return text.str();
}

std::wstring decimal_number(double value, const std::locale& locale) {
    std::wostringstream text;
    text.imbue(locale);
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

std::wstring readable_bytes(std::uint64_t bytes, const std::locale& locale) {
    if (bytes < unit_step) return grouped_number(bytes, locale) + L" B";
    double value = static_cast<double>(bytes) / unit_step;
    std::size_t unit = 0;
    while (value >= decimal_round_up && unit + 1 < std::size(unit_names)) {
        value /= unit_step;
        ++unit;
    }
    return decimal_number(value, locale) + L" " + unit_names[unit];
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
