// Set names, volume labels and the names of the set's files at a disc's root.
#include "report/disc_set.hpp"

#include <algorithm>

#include "text/json_text.hpp"
#include "text/text.hpp"

namespace {

const char* const unnamed_set = "unnamed";

// Characters that may stand in a name the console, a label and a catalogue line all show as is.
bool is_name_character(wchar_t c) {
    return json_printable(c);
}

std::string padded(std::size_t number, std::size_t width) {
    const std::string digits = std::to_string(number);
    return std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

}  // namespace

bool is_printable_name(const std::string& text) {
    if (text.empty()) return false;
    const std::wstring wide = decode_utf8(text);
    return std::all_of(wide.begin(), wide.end(), is_name_character);
}

std::string name_from_folder(const std::string& name) {
    std::wstring wide = decode_utf8(name);
    for (wchar_t& c : wide) {
        if (!is_name_character(c)) c = L'_';
    }
    return wide.empty() ? unnamed_set : encode_utf8(wide);
}

std::string volume_label(const std::string& name, std::size_t number, std::size_t count) {
    const std::string total = std::to_string(count);
    const std::string suffix = padded(number, total.size()) + "/" + total;
    // The name, a space, the suffix (which alone is far below the limit for any real count).
    const std::size_t room =
        suffix.size() + 1 < max_volume_label ? max_volume_label - suffix.size() - 1 : 0;
    std::size_t keep = std::min(name.size(), room);
    // Never half a character: back to the start of the one the cut falls in.
    while (keep > 0 && keep < name.size() &&
           (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    while (keep > 0 && name[keep - 1] == ' ') --keep;
    return keep == 0 ? suffix : name.substr(0, keep) + " " + suffix;
}

std::string disc_of(std::size_t number, std::size_t count) {
    return "disc " + std::to_string(number) + " of " + std::to_string(count);
}

std::string folded_name(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::string free_root_name(const std::string& name, const std::unordered_set<std::string>& taken) {
    const std::size_t dot = name.rfind('.');
    const std::string stem = name.substr(0, dot), extension = name.substr(dot);
    std::string candidate = name;
    for (std::size_t k = 2; taken.count(folded_name(candidate)) != 0; ++k) {
        candidate = stem;
        candidate += "-" + std::to_string(k);
        candidate += extension;
    }
    return candidate;
}
