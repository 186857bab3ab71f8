// Locale set-up, UTF-8 <-> wide text, and the console and file streams that write UTF-8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// Makes the user's default locale process-wide; when the environment names a locale that is not
// installed, the classic "C" locale stays, silently. Imbues both console streams with it.
void install_user_locale();

// One UTF-8 sequence: its code point and its length in bytes; length 0 when the bytes do not
// start a valid sequence (cut short, overlong, a surrogate, past U+10FFFF).
struct utf8_sequence {
    std::uint32_t code = 0;
    std::size_t length = 0;
};
// The sequence that starts at bytes[i], i < size.
utf8_sequence read_utf8_sequence(const char* bytes, std::size_t size, std::size_t i);

// A file-name byte that is no valid UTF-8 is carried in wide text as this plus the byte
// (U+DC80..U+DCFF).
constexpr std::uint32_t carried_byte_base = 0xDC00;

// Decodes UTF-8; a byte that is not part of a valid sequence becomes U+DC00+byte.
std::wstring decode_utf8(std::string_view bytes);
// The same, appended to out: a caller that reuses out decodes without allocating.
void append_decoded_utf8(std::wstring& out, std::string_view bytes);
// Encodes to UTF-8; U+DC80..U+DCFF become the single byte they carry.
std::string encode_utf8(const std::wstring& text);
void append_utf8(std::string& out, wchar_t c);

// A wide stream buffer that encodes every character to UTF-8 straight into a FILE, so wide and
// narrow output share one byte stream in program order. A write error latches: later writes
// fail, failed() tells and error() gives the errno of the write that failed.
class utf8_file_buf : public std::wstreambuf {
  public:
    // flushed_first, when set, is flushed before each write: standard error's buffer flushes
    // standard output, so that the two keep program order where they share one file (2>&1)
    // while standard output itself is written in large pieces, not line by line.
    explicit utf8_file_buf(std::FILE* file, std::FILE* flushed_first = nullptr)
        : file_(file), flushed_first_(flushed_first) {}
    bool failed() const { return failed_; }
    int error() const { return error_; }
    // Bytes written as they are, in order with the wide text; false once a write has failed.
    bool write_bytes(const char* bytes, std::size_t size);

  protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const wchar_t* s, std::streamsize n) override;
    int sync() override;

  private:
    void latch_failure();
    std::FILE* file_;
    std::FILE* flushed_first_;
    bool failed_ = false;
    int error_ = 0;
};

// Wide standard output and standard error, UTF-8 on the byte streams stdout and stderr.
std::wostream& console_out();
std::wostream& console_err();
std::wostream& console(bool error_stream);
// The buffer under console_out(), for output that is already UTF-8 bytes.
utf8_file_buf& console_out_buf();

// Flushes standard output and tells whether everything written to it arrived; when not, error
// is set to the reason's errno.
bool standard_output_written(int& error);
