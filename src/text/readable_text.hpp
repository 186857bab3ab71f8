// Text for people: byte counts in binary units, numbers grouped by the locale, names made safe to
// show on a terminal.
#pragma once

#include <cstdint>
#include <locale>
#include <string>
#include <string_view>

// How a locale writes numbers, read from it once: the text of a million sizes then needs no
// stream and no look-up of the locale each.
struct number_style {
    explicit number_style(const std::locale& locale);
    wchar_t thousands_sep = L',';
    wchar_t decimal_point = L'.';
    std::string grouping;  // group sizes from the right, as std::numpunct gives them
    std::string thousands_sep_utf8 = ",";  // the two marks as UTF-8 bytes
    std::string decimal_point_utf8 = ".";
};

// Digits grouped and the decimal point as the locale has them ("1,234,567" under en_US.UTF-8),
// exactly as a stream imbued with it writes the number.
std::wstring grouped_number(std::uint64_t value, const std::locale& locale);
void append_grouped_number(std::wstring& out, std::uint64_t value, const number_style& style);
void append_grouped_number(std::string& utf8, std::uint64_t value, const number_style& style);
// value with one decimal, in the locale's form ("92.4"), as std::fixed with precision 1 writes it.
std::wstring decimal_number(double value, const std::locale& locale);
void append_decimal_number(std::wstring& out, double value, const number_style& style);
void append_decimal_number(std::string& utf8, double value, const number_style& style);
// "512 B", or one decimal and the binary unit that keeps it below 1024: "1.5 KiB" ... "16.0 EiB".
std::wstring readable_bytes(std::uint64_t bytes, const std::locale& locale);
void append_readable_bytes(std::wstring& out, std::uint64_t bytes, const number_style& style);
void append_readable_bytes(std::string& utf8, std::uint64_t bytes, const number_style& style);

// A name as it may be shown: printable characters as they are, "\" as "\\", tab, line feed and
// carriage return as \t \n \r, a file-name byte that is not UTF-8 (U+DC80..U+DCFF) as \xHH, any
// other character that is not printable as \uXXXX or \UXXXXXXXX. No control character survives.
std::wstring readable_name(const std::wstring& name);
// A path's bytes as readable_name shows them: how every path reaches the console.
std::wstring readable_path(std::string_view bytes);
// The same appended as UTF-8; a path of printable ASCII alone is copied without decoding.
void append_readable_path(std::string& utf8, std::string_view bytes);
