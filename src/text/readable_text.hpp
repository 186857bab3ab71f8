// Text for people: byte counts in binary units, numbers grouped by the locale, names made safe to
// show on a terminal.
#pragma once

#include <cstdint>
#include <locale>
#include <string>

// Digits grouped and the decimal point as the locale has them ("1,234,567" under en_US.UTF-8).
std::wstring grouped_number(std::uint64_t value, const std::locale& locale);
// value with one decimal, in the locale's form ("92.4").
std::wstring decimal_number(double value, const std::locale& locale);
// "512 B", or one decimal and the binary unit that keeps it below 1024: "1.5 KiB" ... "16.0 EiB".
std::wstring readable_bytes(std::uint64_t bytes, const std::locale& locale);

// A name as it may be shown: printable characters as they are, "\" as "\\", tab, line feed and
// carriage return as \t \n \r, a file-name byte that is not UTF-8 (U+DC80..U+DCFF) as \xHH, any
// other character that is not printable as \uXXXX or \UXXXXXXXX. No control character survives.
std::wstring readable_name(const std::wstring& name);
