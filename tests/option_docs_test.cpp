// The manual page and the bash completion against the built binary: every option of the help
// text and every size name must be in both, and nothing that the tool does not have.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/run_program.hpp"

namespace {

const std::string manual_page = std::string(TREVISK_SOURCE_DIR) + "/doc/trevisk.1";
const std::string completion = std::string(TREVISK_SOURCE_DIR) + "/completion/trevisk.bash";

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

// "--name" and "-x --name" of each option line of the help: "  -x [ --name ] arg ..."
std::set<std::string> help_options() {
    const program_result help = run_trevisk({"--help"});
    std::set<std::string> names;
    const std::regex line(R"(\n  (?:(-\w) \[ )?--(\w+))");
    for (std::sregex_iterator it(help.out.begin(), help.out.end(), line), end; it != end; ++it) {
        if ((*it)[1].matched) names.insert((*it)[1]);
        names.insert("--" + (*it)[2].str());
    }
    return names;
}

// The options an entry of the manual's OPTIONS section names: the line after each ".TP".
std::set<std::string> manual_options() {
    const std::string text = read_text(manual_page);
    const std::size_t begin = text.find("\n.SH OPTIONS\n");
    const std::size_t end = text.find("\n.SH ", begin + 1);
    const std::string section = text.substr(begin, end - begin);
    std::set<std::string> names;
    const std::regex entry(R"(\n\.TP\n([^\n]*))");
    const std::regex option(R"(\\-(\\-\w+|\w)\b)");
    for (const std::string& head : matches(section, entry)) {
        for (std::string name : matches(head, option)) {
            const std::size_t escape = name.find("\\-");
            if (escape != std::string::npos) name.replace(escape, 2, "-");
            names.insert("-" + name);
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

std::set<std::string> size_names() {
    const program_result listing = run_trevisk({"-m", "?", "x"});
    return matches(listing.out, std::regex(R"(\n([a-z]\w*) +\d+ bytes)"));
}

}  // namespace

TEST(option_docs, manual_page_has_every_option_of_the_help_and_no_other) {
    const std::set<std::string> help = help_options();
    ASSERT_GT(help.size(), 20u);  // the parse of the help found its option lines
    EXPECT_EQ(manual_options(), help);
}

TEST(option_docs, completion_offers_every_long_option_and_size_name) {
    std::set<std::string> long_options;
    for (const std::string& name : help_options()) {
        if (name.rfind("--", 0) == 0) long_options.insert(name);
    }
    EXPECT_EQ(completions("trevisk --"), long_options);

    const std::set<std::string> sizes = size_names();
    ASSERT_EQ(sizes.size(), 17u);
    EXPECT_EQ(completions("trevisk -m "), sizes);
    EXPECT_EQ(completions("trevisk -r photos --first_medium_free "), sizes);
    EXPECT_EQ(completions("trevisk -i bd"),
              (std::set<std::string>{"bd", "bddd", "bdmini", "bdminidd"}));
    const std::string manual = read_text(manual_page);
    for (const std::string& size : sizes) {
        EXPECT_NE(manual.find(size), std::string::npos) << size;
    }
}
