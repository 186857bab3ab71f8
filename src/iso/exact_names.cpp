// ISO 9660 and Joliet names as xorriso and genisoimage form them.
#include "iso/exact_names.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "iso/iso_format.hpp"

namespace {

using namespace iso_format;

constexpr std::size_t most_digits = 7;  // xorriso gives up beyond this many
constexpr std::size_t genisoimage_digits = 3;
constexpr std::size_t short_name_bytes = 256;

char d_character(std::uint32_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return static_cast<char>(c);
    return '_';
}

// The d-characters of c[from, from + count) appended to out.
void append_mapped(std::string& out, const name_chars& c, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count && i < c.size(); ++i) out += d_character(c[i]);
}

std::string mapped(const name_chars& c, std::size_t from, std::size_t count) {
    std::string out;
    append_mapped(out, c, from, count);
    return out;
}

// An identifier of a name part and an extension part with a dot between them, made in one
// string.
std::string mapped_with_dot(const name_chars& c, std::size_t name, std::size_t ext_from,
                            std::size_t ext) {
    std::string out;
    out.reserve(name + 1 + ext);
    append_mapped(out, c, 0, name);
    out += '.';
    append_mapped(out, c, ext_from, ext);
    return out;
}

// The position of the extension's dot: the last dot that is not the first character.
std::size_t extension_dot(const name_chars& c) {
    for (std::size_t i = c.size(); i-- > 1;) {
        if (c[i] == '.') return i;
    }
    return c.size();
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string xorriso_iso_id(const name_chars& c, bool folder, bool level_3) {
    // At level 1 a file's leading dot is no extension's; at level 3, and for folders, it is.
    std::size_t dot = extension_dot(c);
    if ((folder || level_3) && dot == c.size() && !c.empty() && c[0] == '.') dot = 0;
    const std::size_t name = dot, ext = dot < c.size() ? c.size() - dot - 1 : 0;
    const bool has_dot = dot < c.size();
    if (!level_3) {
        if (folder && !has_dot) return mapped(c, 0, level_1_folder);
        return mapped_with_dot(c, std::min(name, level_1_base), dot + 1,
                               std::min(ext, level_1_extension));
    }
    if (ext == 0) {
        if (folder) return mapped(c, 0, std::min(c.size(), level_3_folder));
        return mapped(c, 0, std::min(c.size(), level_3_name)) + ".";
    }
    const std::size_t total = c.size();
    const std::size_t new_ext =
        total > level_3_name + 1 && ext > 3 ? (name < 27 ? level_3_name - name : 3) : ext;
    const std::size_t new_name = total > level_3_name + 1 ? level_3_name - new_ext : name;
    return mapped_with_dot(c, new_name, dot + 1, new_ext);
}

std::string genisoimage_iso_id(const std::string& name, bool folder, bool level_3) {
    // Its short forms: the name up to the ending, then the short ending (a name ending in
    // ".tar.gz" then ends in ".tgz", never in ".ps.gz").
    std::string_view base = name, ending;
    if (ends_with(name, ".tar.gz")) {
        base.remove_suffix(7);
        ending = ".tgz";
    } else if (ends_with(name, ".ps.gz")) {
        base.remove_suffix(6);
        ending = ".psz";
    }
    const std::size_t size = base.size() + ending.size();
    // Each byte a character; a name of a folder entry (at most 255 bytes) needs no allocation.
    std::array<std::uint32_t, short_name_bytes> kept;
    std::vector<std::uint32_t> longer;
    std::uint32_t* bytes = kept.data();
    if (size > kept.size()) {
        longer.resize(size);
        bytes = longer.data();
    }
    for (std::size_t i = 0; i < base.size(); ++i) bytes[i] = static_cast<unsigned char>(base[i]);
    for (std::size_t i = 0; i < ending.size(); ++i) {
        bytes[base.size() + i] = static_cast<unsigned char>(ending[i]);
    }
    const name_chars c{bytes, size};
    const std::size_t dot = extension_dot(c);
    const std::size_t ext = dot < c.size() ? c.size() - dot - 1 : 0;
    if (level_3) {
        // Name, dot and extension within 31 characters: the name gives way first, down to what
        // leaves an extension of three; a folder is cut at 31 whatever its dot.
        if (folder) {
            std::string id = mapped(c, 0, dot);
            if (dot < c.size()) id += "." + mapped(c, dot + 1, ext);
            return id.substr(0, level_3_folder);
        }
        const std::size_t room = level_3_name;  // without the dot
        const std::size_t kept_ext =
            std::min(ext, room - std::min(dot, room - std::min(ext, level_1_extension)));
        return mapped_with_dot(c, std::min(dot, room - kept_ext), dot + 1, kept_ext);
    }
    if (folder && dot == c.size()) return mapped(c, 0, level_1_folder);
    return mapped_with_dot(c, std::min(dot, level_1_base), dot + 1,
                           std::min(ext, level_1_extension));
}

namespace {

bool by_id(const named_entry& a, const named_entry& b) {
    return a.id < b.id;
}

// Sorted by identifier, equal ones keeping their order; entries in the order of their names
// mostly come sorted already.
void sort_by_id(std::vector<named_entry>& e) {
    if (!std::is_sorted(e.begin(), e.end(), by_id)) std::stable_sort(e.begin(), e.end(), by_id);
}

// Whether two of the sorted entries have one identifier: only then is anything renamed.
bool has_equal_ids(const std::vector<named_entry>& e) {
    return std::adjacent_find(e.begin(), e.end(), [](const named_entry& a, const named_entry& b) {
               return a.id == b.id;
           }) != e.end();
}

// One try of xorriso's renaming of entries [first, last) with digits digits; false when the
// digits ran out (the entries renamed so far keep their new names).
bool xorriso_rename(std::vector<named_entry>& e, std::size_t first, std::size_t last,
                    std::size_t digits, bool level_3, std::unordered_set<std::string>& taken) {
    const std::size_t max_file = level_3 ? level_3_name + 1 : level_1_file;
    const std::size_t max_folder = level_3 ? level_3_folder : level_1_folder;
    std::string name = e[first].id, ext;
    const std::size_t dot = name.rfind('.');
    const bool has_ext = dot != std::string::npos;
    if (has_ext) {
        ext = name.substr(dot + 1);
        name.resize(dot);
        std::size_t ext_length = max_file == level_1_file ? level_1_extension : ext.size();
        long max = static_cast<long>(max_file) - static_cast<long>(ext_length) - 1 -
                   static_cast<long>(digits);
        if (max <= 0) {
            ext_length = static_cast<std::size_t>(static_cast<long>(ext_length) + max - 1);
            ext.resize(std::min(ext.size(), ext_length));
            max = static_cast<long>(max_file) - static_cast<long>(ext_length) - 1 -
                  static_cast<long>(digits);
        }
        if (name.size() > static_cast<std::size_t>(max)) name.resize(static_cast<std::size_t>(max));
    } else {
        const std::size_t max = (e[first].is_folder ? max_folder : max_file) - digits;
        if (name.size() > max) name.resize(max);
    }
    std::size_t limit = 1;
    for (std::size_t k = 0; k < digits; ++k) limit *= 10;
    std::size_t change = 0;
    for (std::size_t k = first; k < last; ++k) {
        std::string fresh;
        for (;;) {
            if (change >= limit) return false;
            char number[16];
            std::snprintf(number, sizeof number, "%0*zu", static_cast<int>(digits), change++);
            fresh = name + number + (has_ext ? "." + ext : "");
            if (taken.count(fresh) == 0) break;
        }
        taken.erase(e[k].id);
        e[k].id = fresh;
        taken.insert(fresh);
    }
    return true;
}

}  // namespace

void xorriso_make_unique(std::vector<named_entry>& e, bool level_3) {
    sort_by_id(e);
    if (!has_equal_ids(e)) return;
    std::unordered_set<std::string> taken;
    for (const named_entry& entry : e) taken.insert(entry.id);
    bool renamed = false;
    std::size_t digits = 1;
    for (std::size_t i = 0; i < e.size();) {
        std::size_t j = i + 1;
        while (j < e.size() && e[j].id == e[i].id) ++j;
        if (j == i + 1) {
            ++i;
            continue;
        }
        while (digits <= most_digits && !xorriso_rename(e, i, j, digits, level_3, taken)) {
            ++digits;
        }
        renamed = true;
        i = j;
    }
    if (renamed) std::stable_sort(e.begin(), e.end(), by_id);
}

void genisoimage_make_unique(std::vector<named_entry>& e, bool level_3) {
    sort_by_id(e);
    if (!has_equal_ids(e)) return;
    std::unordered_set<std::string> taken;
    for (const named_entry& entry : e) taken.insert(entry.id);
    bool renamed = false;
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
        std::size_t j = i + 1;
        std::size_t count = 0;
        const std::string same = e[i].id;
        for (; j < e.size() && e[j].id == same; ++j) {
            const std::size_t dot = same.find('.');
            std::string base = dot == std::string::npos ? same : same.substr(0, dot);
            const std::string tail = dot == std::string::npos ? "" : same.substr(dot);
            // At level 3 the name, digits and tail stay within 31 characters.
            const std::size_t longest =
                level_3
                    ? level_3_folder - std::min(tail.size(), level_3_folder - genisoimage_digits)
                    : level_1_base;
            base.resize(std::min(base.size(), longest - genisoimage_digits));
            std::string fresh;
            do {
                char number[16];
                std::snprintf(number, sizeof number, "%03zu", count++);
                fresh = base;
                fresh += number;
                fresh += tail;
            } while (taken.count(fresh) != 0);
            e[j].id = fresh;
            taken.insert(fresh);
            renamed = true;
        }
        i = j - 1;
    }
    if (renamed) std::stable_sort(e.begin(), e.end(), by_id);
}

void append_xorriso_joliet_name(std::vector<std::uint32_t>& out, const name_chars& c, bool folder) {
    const auto append = [&out, &c](std::size_t from, std::size_t count) {
        out.insert(out.end(), c.begin() + from, c.begin() + from + count);
    };
    if (folder || c.size() <= joliet_chars) {
        append(0, std::min(c.size(), joliet_chars));
        return;
    }
    std::size_t dot = c.size();
    for (std::size_t i = c.size(); i-- > 0;) {
        if (c[i] == '.') {
            dot = i;
            break;
        }
    }
    if (dot == c.size() || dot + 1 == c.size()) {
        append(0, joliet_chars);
        return;
    }
    const std::size_t ext = c.size() - dot - 1, name = dot;
    const bool long_name = c.size() > joliet_chars + 1;
    // Name and extension share the 64 characters; the dot comes on top.
    const std::size_t new_ext =
        long_name && ext > 3 ? (name < joliet_chars - 3 ? joliet_chars - name : 3) : ext;
    const std::size_t new_name = long_name ? joliet_chars - new_ext : name;
    append(0, new_name);
    out.push_back('.');
    append(dot + 1, new_ext);
}

name_chars genisoimage_joliet_name(const name_chars& c) {
    return {c.begin(), std::min(c.size(), joliet_chars)};
}
