// The manual page, README's options table and the bash completion against the built binary:
// every option of the help text and every size name must be in them, and nothing that the tool
// does not have.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace {

const std::string manual_page = std::string(TREVISK_SOURCE_DIR) + "/doc/trevisk.1";
const std::string completion = std::string(TREVISK_SOURCE_DIR) + "/completion/trevisk.bash";
const std::string readme = std::string(TREVISK_SOURCE_DIR) + "/README.md";

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The name that starts at text[at], letters, digits and "_".
std::string name_at(const std::string& text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && is_name_char(text[end])) ++end;
    return text.substr(at, end - at);
}

// "-x" and "--name" of each option line of the help: "  -x [ --name ] arg  ..." or "  --name".
std::set<std::string> help_options() {
    const program_result help = run_trevisk({"--help"});
    std::set<std::string> names;
    for (const std::string& line : lines_of(help.out)) {
        if (line.rfind("  -", 0) != 0) continue;
        std::size_t at = 2;
        if (line.compare(at, 2, "--") != 0) {
            names.insert(line.substr(at, 2));
            at = line.find("[ --");
            if (at == std::string::npos) continue;
            at += 2;
        }
        names.insert("--" + name_at(line, at + 2));
    }
    return names;
}

// The options an entry of the manual's OPTIONS section names: "\-x" and "\-\-name" on the line
// after each ".TP".
std::set<std::string> manual_options() {
    const std::vector<std::string> lines = lines_of(read_text(manual_page));
    std::set<std::string> names;
    bool in_options = false;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind(".SH ", 0) == 0) in_options = lines[i] == ".SH OPTIONS";
        if (!in_options || lines[i] != ".TP") continue;
        const std::string& head = lines[i + 1];
        for (std::size_t at = head.find("\\-"); at != std::string::npos;
             at = head.find("\\-", at + 2)) {
            if (head.compare(at, 4, "\\-\\-") == 0) {
                names.insert("--" + name_at(head, at + 4));
                at += 2;
            } else if (at + 2 < head.size() && is_name_char(head[at + 2])) {
                names.insert("-" + name_at(head, at + 2));
            }
        }
    }
    return names;
}

// The options a row of README's options table names in its first cell: "| `-x`, `--name` | ...".
std::set<std::string> readme_options() {
    std::set<std::string> names;
    for (const std::string& line : lines_of(read_text(readme))) {
        if (line.rfind("| `-", 0) != 0) continue;
        const std::string cell = line.substr(0, line.find('|', 1));
        for (std::size_t at = cell.find("`-"); at != std::string::npos;
             at = cell.find("`-", at + 1)) {
            const std::size_t dashes = cell.compare(at + 1, 2, "--") == 0 ? 2 : 1;
            names.insert(cell.substr(at + 1, dashes) + name_at(cell, at + 1 + dashes));
        }
    }
    return names;
}

// What the completion offers for the word being completed, in a bash without user files.
std::set<std::string> completions(const std::string& words) {
    const std::string script = "source '" + completion +
                               "'; read -ra COMP_WORDS <<<\"$WORDS\"; "
                               "[[ $WORDS == *' ' ]] && COMP_WORDS+=(''); "
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _trevisk; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    const program_result result =
        run_command({"/bin/bash", "--norc", "--noprofile", "-c", script}, {{"WORDS", words}});
    EXPECT_EQ(result.status, 0) << result.err;
    std::set<std::string> found;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) found.insert(line);
    }
    return found;
}

// The named sizes of the size listing: "cd700             737148928 bytes".
std::set<std::string> size_names() {
    const program_result listing = run_trevisk({"-m", "?", "x"});
    std::set<std::string> names;
    for (const std::string& line : lines_of(listing.out)) {
        if (!line.empty() && std::islower(static_cast<unsigned char>(line[0])) != 0) {
            names.insert(line.substr(0, line.find(' ')));  // names hold "+" and "-" too
        }
    }
    return names;
}

}  // namespace

TEST(option_docs, manual_page_has_every_option_of_the_help_and_no_other) {
    const std::set<std::string> help = help_options();
    ASSERT_GT(help.size(), 20u);  // the parse of the help found its option lines
    EXPECT_EQ(manual_options(), help);
}

TEST(option_docs, readme_options_table_has_every_option_of_the_help_and_no_other) {
    const std::set<std::string> help = help_options();
    ASSERT_GT(help.size(), 20u);
    EXPECT_EQ(readme_options(), help);
}

TEST(option_docs, completion_offers_every_long_option_and_size_name) {
    std::set<std::string> long_options;
    for (const std::string& name : help_options()) {
        if (name.rfind("--", 0) == 0) long_options.insert(name);
    }
    EXPECT_EQ(completions("trevisk --"), long_options);

    const std::set<std::string> sizes = size_names();
    ASSERT_EQ(sizes.size(), 25u);
    EXPECT_EQ(completions("trevisk -m "), sizes);
    EXPECT_EQ(completions("trevisk -r photos --first_medium_free "), sizes);
    EXPECT_EQ(completions("trevisk -i bd"),
              (std::set<std::string>{"bd", "bddd", "bdmini", "bdminidd", "bd-r", "bd-r-dl",
                                     "bd-r-xl", "bd-r-qxl"}));
    EXPECT_EQ(completions("trevisk -m dvd+"), (std::set<std::string>{"dvd+r", "dvd+r-dl"}));
    const std::string manual = read_text(manual_page);
    for (const std::string& size : sizes) {
        std::string escaped;  // the manual page writes a hyphen as "\-"
        for (const char c : size) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(escaped), std::string::npos) << size;
    }
}
