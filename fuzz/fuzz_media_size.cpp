// Fuzz target: size texts. A text names a size below the limit, names none, or is refused as
// too large with one short line; a run of ASCII digits is read as its decimal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>

#include "cli/media_size.hpp"
#include "run_exit.hpp"
#include "text/text.hpp"

namespace {

// The longest "too large" line: the fixed words, 40 quoted characters, "..." and the limit.
constexpr std::size_t max_message_chars = 120;

bool all_ascii_digits(const std::wstring& text) {
    if (text.empty()) return false;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
    }
    return true;
}

// The decimal value of a digit run, or UINT64_MAX when it does not fit.
std::uint64_t decimal_value(const std::wstring& digits) {
    std::uint64_t value = 0;
    for (const wchar_t c : digits) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - L'0');
        if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

// Under a UTF-8 locale, as users run the tool, the size texts still take ASCII digits alone.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    try {
        std::locale::global(std::locale("C.UTF-8"));
    } catch (const std::runtime_error&) {
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = decode_utf8(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const std::uint64_t bytes = parse_media_size(text);
        if (bytes >= MEDIA_SIZE_LIMIT) std::abort();
        if (all_ascii_digits(text) && bytes != decimal_value(text)) std::abort();
    } catch (const run_exit& exit) {
        // Only a number refuses itself as too large: digits, with or without a unit letter.
        if (exit.status != 1 || exit.text.size() > max_message_chars) std::abort();
        if (exit.text.compare(0, 29, L"Error: Media size too large: ") != 0) std::abort();
        const std::wstring number = text.empty() ? text : text.substr(0, text.size() - 1);
        if (!all_ascii_digits(text) && !all_ascii_digits(number)) std::abort();
    }
    return 0;
}
