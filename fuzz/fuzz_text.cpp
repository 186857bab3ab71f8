// Fuzz target: the UTF-8 and JSON text layer. Any bytes decode and encode back to themselves
// (bytes that are no UTF-8 travel as U+DC80..U+DCFF), and their JSON string is strictly valid
// JSON whose decoding, with surrogateescape, gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/json_text.hpp"
#include "text/text.hpp"

namespace {

int hex_digit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Four hex digits at json[at], or aborts.
std::uint32_t hex_unit(const std::wstring& json, std::size_t at) {
    if (at + 4 > json.size()) std::abort();
    std::uint32_t unit = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const int digit = hex_digit(json[at + k]);
        if (digit < 0) std::abort();
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
}

wchar_t named_character(wchar_t c) {
    switch (c) {
        case L'"':
            return L'"';
        case L'\\':
            return L'\\';
        case L'/':
            return L'/';
        case L'b':
            return L'\b';
        case L'f':
            return L'\f';
        case L'n':
            return L'\n';
        case L'r':
            return L'\r';
        case L't':
            return L'\t';
        default:
            std::abort();  // no other escape is JSON
    }
}

// Decodes one JSON string (RFC 8259), aborting on anything that is not strictly valid: a
// surrogate pair of escapes joins, a lone surrogate escape stays the code unit it names.
std::wstring decode_json_string(const std::wstring& json) {
    if (json.size() < 2 || json.front() != L'"' || json.back() != L'"') std::abort();
    std::wstring text;
    const std::size_t end = json.size() - 1;
    for (std::size_t i = 1; i < end;) {
        const std::uint32_t c = static_cast<std::uint32_t>(json[i]);
        if (c == '"' || c < 0x20 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) std::abort();
        if (c != '\\') {
            text += json[i++];
            continue;
        }
        if (i + 1 >= end) std::abort();
        if (json[i + 1] != L'u') {
            text += named_character(json[i + 1]);
            i += 2;
            continue;
        }
        std::uint32_t unit = hex_unit(json, i + 2);
        i += 6;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 6 <= end && json[i] == L'\\' &&
            json[i + 1] == L'u') {
            const std::uint32_t low = hex_unit(json, i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = decode_utf8(bytes);
    if (encode_utf8(text) != bytes) std::abort();
    std::wstring json;
    append_json_string(json, text);
    if (decode_json_string(json) != text) std::abort();
    // The report's bytes: the JSON text encoded is valid UTF-8, so it decodes without escapes.
    const std::wstring reread = decode_utf8(encode_utf8(json));
    if (reread != json) std::abort();
    // The escaping of the bytes themselves gives those bytes.
    std::string direct;
    append_json_string(direct, bytes);
    if (direct != encode_utf8(json)) std::abort();
    return 0;
}
