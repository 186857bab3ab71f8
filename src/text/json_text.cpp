// JSON string escaping with a printable test that does not follow the user's locale.
#include "text/json_text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <cstring>

#include "text/text.hpp"

namespace {

// glibc always has C.UTF-8. Without it every non-ASCII character is escaped, which any JSON
// reader turns back into the same text.
locale_t unicode_ctype() {
    static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return ctype;
}

template <typename Text>
void append_hex_escape(Text& out, std::uint32_t unit) {
    static const char digits[] = "0123456789ABCDEF";
    out += '\\';
    out += 'u';
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(unit >> shift) & 0xF];
}

// A character that is not printable: \uXXXX, or a UTF-16 surrogate pair above U+FFFF.
template <typename Text>
void append_code_escape(Text& out, std::uint32_t code) {
    if (code <= 0xFFFF) {
        append_hex_escape(out, code);
    } else if (code <= 0x10FFFF) {
        append_hex_escape(out, 0xD800 + ((code - 0x10000) >> 10));
        append_hex_escape(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
        append_hex_escape(out, 0xFFFD);  // no code point: the replacement character
    }
}

// The seven characters written by name, or nullptr.
const char* named_escape(std::uint32_t c) {
    switch (c) {
        case '\b':
            return "\\b";
        case '\t':
            return "\\t";
        case '\n':
            return "\\n";
        case '\f':
            return "\\f";
        case '\r':
            return "\\r";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        default:
            return nullptr;
    }
}

// A byte that stands for itself between the quotes: printable ASCII but the quote and backslash.
bool is_plain_byte(char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

// Eight bytes at a time, with the tests of is_plain_byte done on each byte of a word at once:
// most paths are printable ASCII, and this finds where a plain run ends several times faster.
constexpr std::uint64_t byte_ones = 0x0101010101010101ull;
constexpr std::uint64_t byte_highs = 0x8080808080808080ull;

bool has_zero_byte(std::uint64_t word) {
    return ((word - byte_ones) & ~word & byte_highs) != 0;
}

bool is_plain_word(std::uint64_t word) {
    if ((word & byte_highs) != 0) return false;
    // Every byte is below 0x80 here, so this borrow test finds exactly the bytes below 0x20.
    if (((word - 0x20 * byte_ones) & ~word & byte_highs) != 0) return false;
    return !has_zero_byte(word ^ (0x7F * byte_ones)) && !has_zero_byte(word ^ ('"' * byte_ones)) &&
           !has_zero_byte(word ^ ('\\' * byte_ones));
}

// Where the run of plain bytes from bytes[i] ends.
std::size_t plain_run_end(const char* bytes, std::size_t size, std::size_t i) {
    std::uint64_t word = 0;
    while (i + sizeof word <= size) {
        std::memcpy(&word, bytes + i, sizeof word);
        if (!is_plain_word(word)) break;
        i += sizeof word;
    }
    while (i < size && is_plain_byte(bytes[i])) ++i;
    return i;
}

// The character that starts at bytes[i], not a plain byte, appended as JSON text; returns how
// many bytes it took.
std::size_t append_byte_escape(std::string& out, std::string_view bytes, std::size_t i) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
        if (const char* escape = named_escape(b0)) {
            out += escape;
        } else {
            append_hex_escape(out, b0);
        }
        return 1;
    }
    const utf8_sequence sequence = read_utf8_sequence(bytes.data(), bytes.size(), i);
    if (sequence.length == 0) {
        append_hex_escape(out, carried_byte_base + b0);
        return 1;
    }
    if (json_printable(static_cast<wchar_t>(sequence.code))) {
        out.append(bytes, i, sequence.length);
    } else {
        append_code_escape(out, sequence.code);
    }
    return sequence.length;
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
        const std::uint32_t code = static_cast<std::uint32_t>(c);
        if (const char* escape = named_escape(code)) {
            out.append(escape, escape + std::strlen(escape));
        } else if (json_printable(c)) {
            out += c;
        } else {
            append_code_escape(out, code);
        }
    }
    out += L'"';
}

void append_json_string(std::string& out, std::string_view bytes) {
    out += '"';
    const char* data = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t plain = plain_run_end(data, n, i);
        out.append(data + i, plain - i);
        i = plain < n ? plain + append_byte_escape(out, bytes, plain) : plain;
    }
    out += '"';
}

namespace {

constexpr std::uint32_t no_hex = 0xFFFFFFFF;
constexpr std::uint32_t replacement_character = 0xFFFD;

// The four hex digits at text[at], or no_hex.
std::uint32_t hex_unit(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return no_hex;
    std::uint32_t unit = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
        const char c = text[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return no_hex;
        unit = unit * 16 + static_cast<std::uint32_t>(digit);
    }
    return unit;
}

// The \u escape whose "u" is text[at]: its character appended; returns the position after it.
std::size_t read_unicode_escape(std::string_view text, std::size_t at, std::string& out) {
    const std::uint32_t unit = hex_unit(text, at + 1);
    if (unit == no_hex) return std::string_view::npos;
    std::size_t next = at + 5;
    std::uint32_t code = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && next + 1 < text.size() && text[next] == '\\' &&
        text[next + 1] == 'u') {
        const std::uint32_t low = hex_unit(text, next + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            next += 6;
        }
    }
    if (code >= carried_byte_base + 0x80 && code <= carried_byte_base + 0xFF) {
        out += static_cast<char>(code - carried_byte_base);
        return next;
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = replacement_character;
    append_utf8(out, static_cast<wchar_t>(code));
    return next;
}

}  // namespace

std::size_t read_json_string(std::string_view text, std::size_t at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return std::string_view::npos;
    std::size_t i = at + 1;
    while (i < text.size()) {
        // Most names hold no escape: the closing quote, then a backslash before it, by memchr.
        const char* begin = text.data() + i;
        const void* quote = std::memchr(begin, '"', text.size() - i);
        if (quote == nullptr) return std::string_view::npos;
        const std::size_t quote_at =
            static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
        const void* escape = std::memchr(begin, '\\', quote_at - i);
        const std::size_t stop =
            escape == nullptr
                ? quote_at
                : static_cast<std::size_t>(static_cast<const char*>(escape) - text.data());
        out.append(text, i, stop - i);
        if (stop == quote_at) return stop + 1;
        if (stop + 1 >= text.size()) return std::string_view::npos;
        const char kind = text[stop + 1];
        static const char named[] = "\"\\/bfnrt";
        static const char meant[] = "\"\\/\b\f\n\r\t";
        if (kind == 'u') {
            i = read_unicode_escape(text, stop + 1, out);
            if (i == std::string_view::npos) return i;
            continue;
        }
        const char* found = kind == '\0' ? nullptr : std::strchr(named, kind);
        if (found == nullptr) return std::string_view::npos;
        out += meant[found - named];
        i = stop + 2;
    }
    return std::string_view::npos;
}
