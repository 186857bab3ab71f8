// JSON string escaping with a printable test that does not follow the user's locale.
#include "json_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace {

// glibc always has C.UTF-8. Without it every non-ASCII character is escaped, which any JSON
// reader turns back into the same text.
locale_t unicode_ctype() {
    static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return ctype;
}

void append_hex_escape(std::wstring& out, std::uint32_t unit) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    out += L"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

// The seven characters written by name, or nullptr.
const wchar_t* named_escape(wchar_t c) {
    switch (c) {
        case L'\b':
            return L"\\b";
        case L'\t':
            return L"\\t";
        case L'\n':
            return L"\\n";
        case L'\f':
            return L"\\f";
        case L'\r':
            return L"\\r";
        case L'"':
            return L"\\\"";
        case L'\\':
            return L"\\\\";
        default:
            return nullptr;
    }
}

}  // namespace

bool json_printable(wchar_t c) {
    const std::uint32_t code = static_cast<std::uint32_t>(c);
    if (code < 0x80) return code >= 0x20 && code < 0x7F;
    // Surrogates never stand alone in valid text; U+DC80..U+DCFF carry raw file-name bytes.
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    if (code > 0x10FFFF) return false;
    const locale_t ctype = unicode_ctype();
    return ctype != static_cast<locale_t>(0) && iswprint_l(static_cast<wint_t>(c), ctype) != 0;
}

void append_json_string(std::wstring& out, const std::wstring& text) {
    out += L'"';
    for (const wchar_t c : text) {
        if (const wchar_t* escape = named_escape(c)) {
            out += escape;
            continue;
        }
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (json_printable(c)) {
            out += c;
        } else if (code <= 0xFFFF) {
            append_hex_escape(out, code);
        } else if (code <= 0x10FFFF) {
            append_hex_escape(out, 0xD800 + ((code - 0x10000) >> 10));
            append_hex_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            append_hex_escape(out, 0xFFFD);  // no code point: the replacement character
        }
    }
    out += L'"';
}
