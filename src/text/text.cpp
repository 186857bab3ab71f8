// UTF-8 conversion with byte escapes, locale installation and the console streams.
#include "text/text.hpp"

#include <cerrno>
#include <locale>
#include <stdexcept>

namespace {

// Converts UTF-8 bytes to wide text and back, and runs the two console streams over stdio.
// Decoding takes one sequence at a time and carries a byte outside a valid sequence as
// U+DC80..U+DCFF, which append_utf8 turns back into that byte. The stream buffers encode with the
// same append_utf8 and send their output through write_bytes, where the first failure latches.
// Both consoles live in one object built on first use.
bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

}  // namespace

std::wstring decode_utf8(std::string_view bytes) {
    std::wstring out;
    append_decoded_utf8(out, bytes);
    return out;
}

utf8_sequence read_utf8_sequence(const char* bytes, std::size_t size, std::size_t i) {
    const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) return utf8_sequence{b0, 1};
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t lowest = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards only code points past U+10FFFF;
    // they and a lone continuation byte leave length at 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, code = b0 & 0x1F, lowest = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, code = b0 & 0x0F, lowest = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, code = b0 & 0x07, lowest = 0x10000;
    }
    // Tested before the loop, so a sequence cut short by the end is refused without reading past
    // size.
    bool valid = length != 0 && i + length <= size;
    for (std::size_t k = 1; valid && k < length; ++k) {
        const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
        valid = is_continuation(b);
        // For E2 82 AC the code grows from 0x2 to 0x82 and then to 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    // lowest catches overlong forms that the first byte lets through: E0 80 80 gives 0, below
    // 0x800. Surrogates must fail as well, because U+DC80..U+DCFF stand for carried bytes.
    valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    return valid ? utf8_sequence{code, length} : utf8_sequence{};
}

void append_decoded_utf8(std::wstring& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8; their
        // bytes are escaped one by one so that encoding gives them back unchanged.
        const utf8_sequence sequence = read_utf8_sequence(bytes.data(), n, i);
        if (sequence.length != 0) {
            out.push_back(static_cast<wchar_t>(sequence.code));
            i += sequence.length;
        } else {
            // b0 is at least 0x80 here, so E9 becomes U+DCE9. Just this byte is consumed, as the
            // next one may start a valid sequence.
            out.push_back(static_cast<wchar_t>(carried_byte_base + b0));
            ++i;
        }
    }
}

void append_utf8(std::string& out, wchar_t c) {
    const std::uint32_t code = static_cast<std::uint32_t>(c);
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code >= carried_byte_base + 0x80 && code <= carried_byte_base + 0xFF) {
        // These codes also lie in the three-byte range below, so this branch has to come first:
        // U+DCE9 leaves as the single byte E9.
        out.push_back(static_cast<char>(code - carried_byte_base));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | ((code >> 18) & 0x07)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string encode_utf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) append_utf8(out, c);
    return out;
}

// Must run right after the failing stdio call, while errno still holds its reason. Later failures
// do not replace the first one's errno.
void utf8_file_buf::latch_failure() {
    if (!failed_) error_ = errno;
    failed_ = true;
}

bool utf8_file_buf::write_bytes(const char* bytes, std::size_t size) {
    if (failed_) return false;
    if (flushed_first_ != nullptr) std::fflush(flushed_first_);
    // An empty write returns 0, which equals size, and so counts as success.
    if (std::fwrite(bytes, 1, size, file_) != size) latch_failure();
    return !failed_;
}

// No put area is set, so a single character arrives here and no text waits in this object, only in
// the FILE. An eof argument carries no character and is answered with a success value.
utf8_file_buf::int_type utf8_file_buf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::string bytes;
    append_utf8(bytes, traits_type::to_char_type(c));
    return write_bytes(bytes.data(), bytes.size()) ? c : traits_type::eof();
}

std::streamsize utf8_file_buf::xsputn(const wchar_t* s, std::streamsize n) {
    // Encoded in pieces, so a long text costs a small buffer, not a copy of itself.
    constexpr std::size_t piece_bytes = 1 << 16;
    std::string bytes;
    bytes.reserve(piece_bytes + 4);
    for (std::streamsize i = 0; i < n;) {
        // A run of ASCII is copied in one step; a wider character is encoded on its own.
        std::streamsize ascii = i;
        // The cap bounds this run, not the whole buffer: with up to 65,535 bytes already waiting,
        // a full run can bring it near 131,072 before the write below empties it.
        while (ascii < n && ascii - i < static_cast<std::streamsize>(piece_bytes) &&
               static_cast<std::uint32_t>(s[ascii]) < 0x80) {
            ++ascii;
        }
        bytes.append(s + i, s + ascii);
        i = ascii;
        // The run may have stopped at the cap and not at a wider character, hence the second test.
        if (i < n && static_cast<std::uint32_t>(s[i]) >= 0x80) append_utf8(bytes, s[i++]);
        if (bytes.size() >= piece_bytes) {
            // A count short of n makes the stream report failure, although earlier pieces may
            // already have gone out.
            if (!write_bytes(bytes.data(), bytes.size())) return 0;
            bytes.clear();
        }
    }
    return write_bytes(bytes.data(), bytes.size()) ? n : 0;
}

int utf8_file_buf::sync() {
    // ferror also picks up an error left on the FILE by a writer other than this buffer.
    if (!failed_ && (std::fflush(file_) != 0 || std::ferror(file_))) latch_failure();
    return failed_ ? -1 : 0;
}

namespace {

// The buffers are declared before the streams that point to them, so they are built first and
// destroyed last.
struct console_streams {
    utf8_file_buf out_buf{stdout};
    utf8_file_buf err_buf{stderr, stdout};
    std::wostream out{&out_buf};
    std::wostream err{&err_buf};
};

console_streams& streams() {
    static console_streams instance;
    return instance;
}

}  // namespace

std::wostream& console_out() {
    return streams().out;
}
std::wostream& console_err() {
    return streams().err;
}
std::wostream& console(bool error_stream) {
    return error_stream ? console_err() : console_out();
}
utf8_file_buf& console_out_buf() {
    return streams().out_buf;
}

bool standard_output_written(int& error) {
    // stdio may still hold bytes, and their failure shows only once they are flushed, so this
    // precedes the test. On success error is left untouched.
    console_out().flush();
    if (!streams().out_buf.failed()) return true;
    error = streams().out_buf.error();
    return false;
}

void install_user_locale() {
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
        std::locale::global(std::locale::classic());
    }
    // A stream keeps the locale it was built with, so changing the global one does not reach
    // consoles that already exist.
    console_out().imbue(std::locale());
    console_err().imbue(std::locale());
}
