// Parsing unit lists, from a file or standard input.
#include "unit_list.hpp"

#include <cstdio>
#include <iostream>
#include <sstream>

#include "run_exit.hpp"
#include "text.hpp"

namespace {

// Loads a whole unit list into memory, from standard input when the name is "-" and from a file
// otherwise, then parses it line by line into items of size and path. A malformed line or a read
// error ends in fail_run, so a caller gets the complete list or nothing.
[[noreturn]] void fail_line(const std::wstring& name, std::size_t line, const std::wstring& what) {
    fail_run(L"unit list '" + name + L"' line " + std::to_wstring(line) + L": " + what);
}

}  // namespace

std::vector<SourceItem> parse_unit_list(const std::string& text, const std::wstring& name) {
    std::vector<SourceItem> items;
    std::size_t line_number = 0;
    for (std::size_t start = 0; start < text.size();) {
        ++line_number;
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Without a final line feed this passes text.size() and ends the loop; with one, no empty
        // last line is seen.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        // The first tab ends the size, so a path may contain tabs itself. An empty line has no tab
        // and is refused too.
        if (tab == 0 || tab == std::string::npos || tab + 1 == line.size()) {
            fail_line(name, line_number, L"expected <bytes><TAB><path>");
        }
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < tab; ++i) {
            const char c = line[i];
            if (c < '0' || c > '9') fail_line(name, line_number, L"expected <bytes><TAB><path>");
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            // Tested before multiplying, which could wrap: after 1844674407370955161 a digit 5
            // still fits and a 6 is refused.
            if (size > (UINT64_MAX - digit) / 10) {
                fail_line(name, line_number, L"byte count out of range");
            }
            size = size * 10 + digit;
        }
        SourceItem item;
        item.path = line.substr(tab + 1);
        item.size = size;
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<SourceItem> read_unit_list(const std::wstring& name) {
    std::string text;
    if (name == L"-") {
        std::ostringstream all;
        // Empty input sets failbit on all, not badbit on std::cin, so it passes as an empty list.
        all << std::cin.rdbuf();
        if (std::cin.bad()) fail_run(L"unit list '-': cannot be read");
        text = all.str();
    } else {
        // stdio rather than a stream: a read error (a folder, say) must not pass for an end.
        std::FILE* file = std::fopen(encode_utf8(name).c_str(), "rb");
        if (file == nullptr) fail_run(L"unit list '" + name + L"': cannot be opened");
        char chunk[65536];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
        // Read before fclose, after which file may not be used.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) fail_run(L"unit list '" + name + L"': cannot be read");
    }
    return parse_unit_list(text, name);
}
