// The options description, the parse of the argument vector and the help text.
#pragma once

#include <boost/program_options/options_description.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "walk/walk_options.hpp"

// The values the command line sets, kept as the argument bytes; decode_utf8 gives their text.
struct command_line_values {
    std::vector<std::string> folders;
    std::vector<std::string> rfolders;  // each rfolder value and each positional argument, in order
    std::string media_free;
    std::string first_medium_free;
    std::uint64_t cuda_device = 0;
    bool verbose = false;
    std::string output;
    bool global = false;     // pack all units at once instead of batch by batch
    double time_limit = 10;  // seconds the global search may take
    std::string list;        // a file of units, "-" for standard input
    bool iso = false;        // plan with the space units take in ISO 9660 images
    std::string path_lists;  // folder for one path list per medium
    walk_options walk;       // how folders are walked: one file system, excludes, entry order
    std::size_t depth = 1;   // a --folder's units are the entries this many levels below it
    // Per folder value, its depth: --folder_depth's before it, else depth (when empty, all depth).
    std::vector<std::size_t> folder_depths;
    bool keep_order = false;      // fill the media in collection order, without a search
    bool skip_too_big = false;    // leave out units larger than a medium instead of aborting
    std::string format = "json";  // how the layout is written: "json" or "text"
    bool no_progress = false;     // no status line on a terminal's standard error
    // The texts of --exclude and --iexclude and the --exclude_from files, read into walk.excludes.
    std::vector<std::string> exclude_texts;
    std::vector<std::string> iexclude_texts;
    std::vector<std::string> exclude_files;
    bool split_big = false;              // a folder unit larger than a medium becomes its entries
    std::string catalogue;               // file for the set's catalogue of every file and its disc
    std::string label;                   // the set's name; empty: the first source folder's name
    std::vector<std::string> where;      // look these patterns up in catalogues instead of planning
    std::vector<std::string> arguments;  // the arguments as given, for the catalogue's header
    // With --iso or --path_lists: leave out the files the user may not read instead of aborting.
    bool skip_unreadable = false;
    bool together = false;      // with global: the fewest folders over more than one medium next
    std::string images;         // folder for each medium's ISO 9660 image and its checksums
    std::string verify;         // a disc, folder or image to check against a medium's checksums
    bool check_images = false;  // read each image back after writing it, against its manifest
};

// The depth of the folder value of that number: its --folder_depth, else --depth.
std::size_t depth_of_folder(const command_line_values& values, std::size_t folder);

// The --cuda_device value as parsed: a decimal device number, no sign.
struct cuda_device_number {
    std::uint64_t value = 0;
};

// One description serves both parsing and help, so the two cannot drift.
boost::program_options::options_description make_options_description(command_line_values& values);

// Parses and stores the arguments. Help (asked for, or no folder at all) and every parse error end
// the run: the help text on standard output with status 1, an error as one "Error: " line.
command_line_values parse_command_line(int argc, const char* const* argv);
