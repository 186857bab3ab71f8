// Runs the built trevisk binary as a user would and captures what it wrote and its status.
#pragma once

#include <map>
#include <string>
#include <vector>

struct program_result {
    std::string out;    // standard output, bytes
    std::string err;    // standard error, bytes
    int status = -1;    // exit status, or 128 + signal
    long peak_kib = 0;  // the program's peak resident memory
};

// Runs the binary with the arguments in a clean environment holding only PATH and the given
// variables (LANG and LC_ALL unset unless named). Standard input is /dev/null. stdout_path, when
// not empty, replaces the captured standard output by that file.
program_result run_trevisk(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {{"LANG", "C.UTF-8"}},
                           const std::string& working_dir = "",
                           const std::string& stdout_path = "");

// The same for any program: command[0] is its path, the rest its arguments.
program_result run_command(const std::vector<std::string>& command,
                           const std::map<std::string, std::string>& env = {{"LANG", "C.UTF-8"}},
                           const std::string& working_dir = "",
                           const std::string& stdout_path = "");

// Path of the binary under test.
std::string trevisk_binary();
