// The checksum manifest of a medium: written after its image, read back by --verify.
#include "image/image_manifest.hpp"

#include <cstdlib>

#include "report/set_manifest.hpp"

namespace {

// Turns a medium's manifest into text and back, line by line. A file takes two lines, its size and
// then its checksum with the name, and the reader carries the size from one to the other. The tags
// start with "#", so other readers of the format take those lines for comments, and read_manifest
// must try them before it skips comments in general.
const std::string volume_tag = "#volume ";
const std::string medium_tag = "#medium ";
const std::string size_tag = "#size ";
constexpr std::size_t hex_digits = 64;

bool starts_with(const std::string& line, const std::string& head) {
    return line.compare(0, head.size(), head) == 0;
}

// Accepts digits alone, without sign or blank. The largest 19-digit number,
// 9,999,999,999,999,999,999, still fits 64 bits, while one of 20 digits might not. On failure
// value may hold the digits read so far.
bool read_number(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;  // below 2^64
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// A line as sha256sum writes it: "HEX  NAME", or "\HEX  NAME" with "\\" and "\n" in NAME.
bool read_checksum_line(const std::string& line, manifest_file& file) {
    const bool escaped = !line.empty() && line[0] == '\\';
    const std::size_t start = escaped ? 1 : 0;
    // The least line is 64 digits, two blanks and one character of name: 67 characters, or 68 with
    // the leading backslash. The length is tested first, so that compare starts inside the line.
    if (line.size() < start + hex_digits + 3 || line.compare(start + hex_digits, 2, "  ") != 0) {
        return false;
    }
    file.sha256 = line.substr(start, hex_digits);
    // Upper-case digits are refused, as checksums are later compared as plain strings with
    // lower-case ones.
    for (const char c : file.sha256) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const std::string name = line.substr(start + hex_digits + 2);
    file.path.clear();
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Takes the pair as one, so two backslashes and an "n" give a backslash and an "n", not a
        // line break. A lone backslash at the end is kept.
        if (escaped && name[i] == '\\' && i + 1 < name.size()) {
            ++i;
            file.path += name[i] == 'n' ? '\n' : name[i];
        } else {
            file.path += name[i];
        }
    }
    return true;
}

}  // namespace

std::string manifest_text(const image_manifest& manifest) {
    std::string text =
        "# The files of this disc and their SHA-256: check them in the disc's top folder with\n"
        "# sha256sum -c, or with trevisk --verify.\n";
    text += volume_tag + manifest.volume_label + "\n";
    text +=
        medium_tag + std::to_string(manifest.medium) + " " + std::to_string(manifest.media) + "\n";
    for (const manifest_file& file : manifest.files) {
        text += size_tag + std::to_string(file.size) + "\n";
        text += manifest_line(file.sha256, file.path);
    }
    return text;
}

bool read_manifest(const std::string& text, image_manifest& manifest, std::size_t& bad_line) {
    manifest = {};
    bool size_given = false;
    std::uint64_t size = 0;
    std::size_t number = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // Set before the line is read, so each return of false leaves the number of the line at
        // fault.
        bad_line = ++number;
        if (starts_with(line, volume_tag)) {
            manifest.volume_label = line.substr(volume_tag.size());
        } else if (starts_with(line, medium_tag)) {
            const std::string numbers = line.substr(medium_tag.size());
            const std::size_t blank = numbers.find(' ');
            std::uint64_t medium = 0, media = 0;
            if (blank == std::string::npos || !read_number(numbers.substr(0, blank), medium) ||
                !read_number(numbers.substr(blank + 1), media)) {
                return false;
            }
            manifest.medium = medium;
            manifest.media = media;
        } else if (starts_with(line, size_tag)) {
            if (!read_number(line.substr(size_tag.size()), size)) return false;
            size_given = true;
        } else if (!line.empty() && line[0] == '#') {
            continue;
        } else if (!line.empty()) {
            manifest_file file;
            if (!size_given || !read_checksum_line(line, file)) return false;
            file.size = size;
            // A size serves one checksum line; a second one without its own size line is refused.
            size_given = false;
            manifest.files.push_back(std::move(file));
        }
    }
    bad_line = 0;
    return true;
}
