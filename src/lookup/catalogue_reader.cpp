// The catalogue's JSON lines read one object at a time: only the members a lookup needs are
// decoded, the others passed over as whole JSON values.
#include "lookup/catalogue_reader.hpp"

#include <cstring>

#include "report/catalogue_writer.hpp"
#include "text/json_text.hpp"

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::uint64_t max_before_digit = (UINT64_MAX - 9) / 10;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::size_t skip_space(std::string_view line, std::size_t at) {
    while (at < line.size() && is_space(line[at])) ++at;
    return at;
}

// Past the string whose opening quote is line[at]: its closing quote is the first one after an
// even number of backslashes.
std::size_t skip_string(std::string_view line, std::size_t at) {
    for (std::size_t i = at + 1; i < line.size();) {
        const void* quote = std::memchr(line.data() + i, '"', line.size() - i);
        if (quote == nullptr) return npos;
        const std::size_t end =
            static_cast<std::size_t>(static_cast<const char*>(quote) - line.data());
        std::size_t escapes = end;
        while (escapes > at + 1 && line[escapes - 1] == '\\') --escapes;
        if ((end - escapes) % 2 == 0) return end + 1;
        i = end + 1;
    }
    return npos;
}

// Past the JSON value that starts at line[at] (npos when there is none): a string, an object or
// array with everything in it, or a number or literal up to the next delimiter.
std::size_t skip_value(std::string_view line, std::size_t at) {
    if (at >= line.size()) return npos;
    if (line[at] == '"') return skip_string(line, at);
    if (line[at] == '{' || line[at] == '[') {
        std::size_t depth = 0;
        for (std::size_t i = at; i < line.size();) {
            const char c = line[i];
            if (c == '"') {
                i = skip_string(line, i);
                if (i == npos) return npos;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && --depth == 0) return i + 1;
            ++i;
        }
        return npos;
    }
    std::size_t i = at;
    while (i < line.size() && line[i] != ',' && line[i] != '}' && line[i] != ']' &&
           !is_space(line[i])) {
        ++i;
    }
    return i == at ? npos : i;
}

// A whole number at line[at]; npos when there is none or it does not fit 64 bits.
std::size_t read_number(std::string_view line, std::size_t at, std::uint64_t& value) {
    value = 0;
    std::size_t i = at;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        if (value > max_before_digit) return npos;
        value = value * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    return i == at ? npos : i;
}

// Goes over the members of the one JSON object on line: member(key, at) reads or passes over the
// value at line[at] and returns the position after it (npos: malformed). False when line is not
// one object.
template <typename Member>
bool each_member(std::string_view line, std::string& key, Member&& member) {
    std::size_t at = skip_space(line, 0);
    if (at >= line.size() || line[at] != '{') return false;
    at = skip_space(line, at + 1);
    if (at < line.size() && line[at] == '}') return skip_space(line, at + 1) == line.size();
    for (;;) {
        key.clear();
        at = read_json_string(line, at, key);
        if (at == npos) return false;
        at = skip_space(line, at);
        if (at >= line.size() || line[at] != ':') return false;
        at = member(key, skip_space(line, at + 1));
        if (at == npos) return false;
        at = skip_space(line, at);
        if (at < line.size() && line[at] == ',') {
            at = skip_space(line, at + 1);
        } else {
            return at < line.size() && line[at] == '}' && skip_space(line, at + 1) == line.size();
        }
    }
}

catalogue_problem read_header(std::string_view line, catalogue_set& set) {
    std::string key;
    std::uint64_t format = 0;
    bool found = false;
    const bool object = each_member(line, key, [&](const std::string& name, std::size_t at) {
        if (name == "trevisk_catalogue") {
            found = true;
            return read_number(line, at, format);
        }
        if (name == "set")
            return line.size() > at && line[at] == '"' ? read_json_string(line, at, set.name)
                                                       : npos;
        if (name == "media") return read_number(line, at, set.media);
        return skip_value(line, at);
    });
    if (!object || !found) return {1, L"no catalogue's header"};
    if (format > static_cast<std::uint64_t>(catalogue_format)) {
        return {1, L"a catalogue of a later format (" + std::to_wstring(format) +
                       L"); this version reads format " + std::to_wstring(catalogue_format)};
    }
    set.format = static_cast<int>(format);
    return {};
}

}  // namespace

catalogue_problem read_catalogue(std::string_view text, catalogue_set& set,
                                 const std::function<void(const catalogue_entry&)>& visit) {
    std::string key, path;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const void* end_of_line = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end =
            end_of_line == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const char*>(end_of_line) - text.data());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (number == 1) {
            catalogue_problem problem = read_header(line, set);
            if (problem.line != 0) return problem;
            continue;
        }
        if (skip_space(line, 0) == line.size()) continue;
        std::uint64_t disc = 0;
        bool has_disc = false, has_path = false;
        path.clear();
        const bool object = each_member(line, key, [&](const std::string& name, std::size_t at) {
            if (name == "disc") {
                has_disc = true;
                return read_number(line, at, disc);
            }
            if (name == "path") {
                has_path = line.size() > at && line[at] == '"';
                return has_path ? read_json_string(line, at, path) : npos;
            }
            return skip_value(line, at);
        });
        if (!object || !has_disc || !has_path) {
            return {number, L"expected a JSON object with a \"disc\" number and a \"path\""};
        }
        visit(catalogue_entry{disc, path});
    }
    if (number == 0) return {1, L"no catalogue's header"};
    return {};
}
