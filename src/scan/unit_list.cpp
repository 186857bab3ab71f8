// Parsing unit lists, from a file or standard input, a chunk at a time.
#include "scan/unit_list.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "run_exit.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

constexpr std::size_t read_chunk_bytes = std::size_t{64} * 1024;

// Lines are cut from the chunks as they come; only the line being read is held, in one buffer
// that keeps its capacity from line to line.
class unit_list_parser {
  public:
    unit_list_parser(std::vector<SourceItem>& items, path_store& paths, const std::wstring& name)
        : items_(items), paths_(paths), name_(name) {
        line_.reserve(max_unit_list_line_bytes);
    }

    void feed(const char* data, std::size_t size) {
        while (size > 0) {
            const char* end = static_cast<const char*>(std::memchr(data, '\n', size));
            const std::size_t piece = end != nullptr ? static_cast<std::size_t>(end - data) : size;
            if (piece > max_unit_list_line_bytes - line_.size()) {
                fail_unit_list_line(
                    name_, line_number_ + 1,
                    L"longer than " + std::to_wstring(max_unit_list_line_bytes) + L" bytes");
            }
            line_.append(data, piece);
            if (end == nullptr) return;
            end_line();
            data += piece + 1;
            size -= piece + 1;
        }
    }

    // A last line without a line end.
    void finish() {
        if (!line_.empty()) end_line();
    }

  private:
    void end_line();

    std::vector<SourceItem>& items_;
    path_store& paths_;
    const std::wstring& name_;
    std::string line_;
    std::size_t line_number_ = 0;
};

void unit_list_parser::end_line() {
    ++line_number_;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    // A path ends at its first NUL for the system: the unit would be sized and listed as another.
    if (line_.find('\0') != std::string::npos) {
        fail_unit_list_line(name_, line_number_, L"holds a NUL byte");
    }
    const std::size_t tab = line_.find('\t');
    if (tab == 0 || tab == std::string::npos || tab + 1 == line_.size()) {
        fail_unit_list_line(name_, line_number_, L"expected <bytes><TAB><path>");
    }
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < tab; ++i) {
        const char c = line_[i];
        if (c < '0' || c > '9') {
            fail_unit_list_line(name_, line_number_, L"expected <bytes><TAB><path>");
        }
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (size > (UINT64_MAX - digit) / 10) {
            fail_unit_list_line(name_, line_number_, L"byte count out of range");
        }
        size = size * 10 + digit;
    }
    SourceItem item;
    item.path = paths_.keep(std::string_view(line_).substr(tab + 1));
    item.size = size;
    items_.push_back(item);
    line_.clear();
}

// Ends the run naming the list and why it cannot be used: a link that leads nowhere or into a
// loop is told as such, anything else by the system's text.
[[noreturn]] void fail_list_file(const std::wstring& name, const wchar_t* what, int error) {
    struct stat own;
    const bool is_link = ::lstat(encode_utf8(name).c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    std::wstring reason = decode_utf8(std::strerror(error));
    if (is_link && error == ENOENT) reason = L"it is a link that leads nowhere";
    if (error == ELOOP) reason = L"it is a loop of links";
    fail_run(L"unit list '" + readable_name(name) + L"': " + what + L": " + reason);
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void fail_unit_list_line(const std::wstring& name, std::size_t line, const std::wstring& what) {
    fail_run(L"unit list '" + readable_name(name) + L"' line " + std::to_wstring(line) + L": " +
             what);
}

std::vector<SourceItem> parse_unit_list(const std::string& text, const std::wstring& name,
                                        path_store& paths) {
    std::vector<SourceItem> items;
    unit_list_parser parser(items, paths, name);
    parser.feed(text.data(), text.size());
    parser.finish();
    return items;
}

std::vector<SourceItem> read_unit_list(const std::wstring& name) {
    std::vector<SourceItem> items;
    unit_list_parser parser(items, process_paths(), name);
    std::unique_ptr<char[]> chunk(new char[read_chunk_bytes]);
    if (name == L"-") {
        // std::cin reads through stdio (they stay synchronized), where a read error shows.
        std::streambuf& input = *std::cin.rdbuf();
        std::streamsize got;
        while ((got = input.sgetn(chunk.get(), read_chunk_bytes)) > 0) {
            parser.feed(chunk.get(), static_cast<std::size_t>(got));
        }
        const int error = errno;
        if (std::ferror(stdin) != 0) {
            fail_run(L"unit list '-': cannot read standard input: " +
                     decode_utf8(std::strerror(error)));
        }
    } else {
        // stdio rather than a stream: a read error (a folder, say) must not pass for an end.
        const std::unique_ptr<std::FILE, file_closer> file(
            std::fopen(encode_utf8(name).c_str(), "rb"));
        if (file == nullptr) fail_list_file(name, L"cannot be opened", errno);
        std::size_t got;
        while ((got = std::fread(chunk.get(), 1, read_chunk_bytes, file.get())) > 0) {
            parser.feed(chunk.get(), got);
        }
        if (std::ferror(file.get()) != 0) fail_list_file(name, L"cannot be read", errno);
    }
    parser.finish();
    return items;
}
