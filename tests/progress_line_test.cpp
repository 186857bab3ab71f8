// The progress line: drawn on a terminal's standard error (a pseudo-terminal here) and cleared
// before anything else; nothing with --no_progress, -v, TERM=dumb or a pipe.
#include "text/progress_line.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.hpp"
#include "support/temp_tree.hpp"
#include "text/text.hpp"

namespace {

const std::string on_terminal = std::string(TREVISK_SOURCE_DIR) + "/tests/support/on_terminal.py";
const std::string clear = "\r\x1B[K";

std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The run's status, standard output (a pipe) and standard error (a terminal).
program_result run_on_terminal(const std::vector<std::string>& args, const std::string& term,
                               const std::string& dir) {
    std::vector<std::string> command = {"/usr/bin/python3", on_terminal, trevisk_binary()};
    command.insert(command.end(), args.begin(), args.end());
    const program_result wrapper = run_command(command, {{"LANG", "C.UTF-8"}, {"TERM", term}}, dir);
    EXPECT_EQ(wrapper.status, 0) << wrapper.err;
    std::istringstream lines(wrapper.out);
    program_result result;
    std::string status, out, err;
    std::getline(lines, status);
    std::getline(lines, out);
    std::getline(lines, err);
    result.status = std::stoi(status);
    result.out = from_hex(out);
    result.err = from_hex(err);
    return result;
}

// What is left of a terminal's bytes once every drawn status line and its clearing are taken out.
std::string without_status_lines(std::string bytes) {
    for (std::size_t start; (start = bytes.find('\r')) != std::string::npos;) {
        const std::size_t end = bytes.find("\x1B[K", start);
        if (end == std::string::npos) break;
        bytes.erase(start, end + 3 - start);
    }
    return bytes;
}

}  // namespace

TEST(progress_line, texts_of_the_scan_and_the_search) {
    EXPECT_EQ(encode_utf8(scan_progress_text(12345, 4509715660, L"photos/2024\n")),
              "scanning: 12345 files, 4.2 GiB, in photos/2024\\n");
    EXPECT_EQ(encode_utf8(search_progress_text(24, 23, 2.54, 10)),
              "global search: 24 media, lower bound 23, 2.5 s of 10.0 s");
    EXPECT_EQ(encode_utf8(search_progress_text(0, 0, 0, 1.5)), "global search: 0.0 s of 1.5 s");
    // The images' line: no rate in the first tenth of a second, when it says little.
    EXPECT_EQ(encode_utf8(image_progress_text(2, 17, 367001600, 737148928, 2)),
              "image 2 of 17: 350.0 MiB of 703.0 MiB, 175.0 MiB/s");
    EXPECT_EQ(encode_utf8(image_progress_text(1, 1, 2048, 737148928, 0.05)),
              "image 1 of 1: 2.0 KiB of 703.0 MiB");
}

TEST(progress_line, drawn_and_cleared_on_a_terminal) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    tree.file("d/b.bin", 300);
    const program_result piped = run_trevisk({"-m", "1K", "d"}, {{"LANG", "C.UTF-8"}}, tree.root());
    EXPECT_EQ(piped.err, "");

    // The first report always draws; the line is cleared when the scan ends.
    const program_result scan = run_on_terminal({"-m", "1K", "d"}, "xterm", tree.root());
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(scan.err, "\rscanning: 0 files, 0 B, in d\x1B[K" + clear);
    EXPECT_EQ(scan.out, piped.out);

    const program_result global = run_on_terminal({"-g", "-m", "1K", "d"}, "xterm", tree.root());
    EXPECT_EQ(global.status, 0);
    EXPECT_EQ(global.err.rfind("\rscanning: 0 files, 0 B, in d\x1B[K" + clear, 0), 0u);
    EXPECT_NE(global.err.find("\rglobal search: lower bound 1, "), std::string::npos);
    EXPECT_EQ(global.err.substr(global.err.size() - clear.size()), clear);
    EXPECT_EQ(without_status_lines(global.err), "");

    // An error after the scan comes after the cleared line (the terminal turns "\n" into "\r\n").
    const program_result big = run_on_terminal({"-m", "500", "d"}, "xterm", tree.root());
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "\rscanning: 0 files, 0 B, in d\x1B[K" + clear +
                           "File too big for media: 600\td/a.bin\r\nAborting\r\n");
}

TEST(progress_line, nothing_when_turned_off_or_not_wanted) {
    temp_tree tree;
    tree.file("d/a.bin", 600);
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* term;
    } cases[] = {
        {"--no_progress", {"--no_progress", "-g", "-m", "1K", "d"}, "xterm"},
        {"verbose", {"-v", "-g", "-m", "1K", "d"}, "xterm"},
        {"a dumb terminal", {"-g", "-m", "1K", "d"}, "dumb"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const program_result result = run_on_terminal(row.args, row.term, tree.root());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
    }
}
