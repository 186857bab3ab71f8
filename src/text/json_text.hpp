// JSON string text: how the JSON layout writes a key or a path between its quotes, and how a
// reader gets the bytes back.
#pragma once

#include <string>
#include <string_view>

// Whether c is written as it is: the wide-character printable test of a UTF-8 locale, the same
// whatever locale the user runs under.
bool json_printable(wchar_t c);

// Appends text as a JSON string, quotes included. Backspace, tab, line feed, form feed, carriage
// return, quote and backslash get their named escapes; a character that is not printable becomes
// \uXXXX (upper-case hex; a UTF-16 surrogate pair above U+FFFF). A carried file-name byte
// (U+DC80..U+DCFF) thus becomes \uDCxx, which a surrogateescape reader turns back into the byte.
void append_json_string(std::wstring& out, const std::wstring& text);
// The same for a file name's bytes, appended as UTF-8: the bytes of
// append_json_string(decode_utf8(bytes)) encoded, without the wide text between. A run of
// printable ASCII is copied in one step.
void append_json_string(std::string& out, std::string_view bytes);

// The inverse for file names: reads the JSON string whose opening quote is text[at] and appends
// its bytes to out, escapes decoded (a surrogate pair as its character in UTF-8, \uDC80..\uDCFF
// as the file-name byte it carries, any other lone surrogate as U+FFFD). Returns the position
// after the closing quote, or std::string_view::npos when no well-formed string starts there.
std::size_t read_json_string(std::string_view text, std::size_t at, std::string& out);
