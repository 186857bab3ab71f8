// Per-medium path lists in the graft-point format that xorriso and genisoimage read.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "iso/root_file.hpp"
#include "report/media_layout.hpp"
#include "report/output_folder.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

// The longest line, without its line break, that xorriso reads from a path list.
constexpr std::size_t max_path_list_line = 4094;

// Escapes "\" and "=" with a backslash, as -graft-points pathspecs require.
std::string escape_graft_path(const std::string& bytes);
// "medium-NN" and extension, NN the medium number (from 1) zero-padded to the width of
// media_count: the names of the lists' set (.list, .label, .index).
std::string medium_file_name(std::size_t medium_number, std::size_t media_count,
                             const std::string& extension);
// "medium-NN.list".
std::string path_list_name(std::size_t medium_number, std::size_t media_count);

// The "target=source" lines of one unit on medium medium_number. target is the unit's place
// (unit_target); source its path made absolute against base, or for a name that is itself a
// link, the file or folder it leads to. A folder unit that holds exactly what the walk met is
// one line; any other folder unit is one line per file, so the image stores every file's data
// and nothing the walk passed by (its folders without files are left out). A name holding a
// line break, a link that cannot be resolved and a line longer than max_path_list_line end the
// run.
std::string unit_path_list_lines(const std::vector<SourceItem>& units,
                                 const disc_contents& contents, std::size_t unit,
                                 const boost::filesystem::path& base, std::size_t medium_number);

// A file of the lists' set: a medium's path list, its volume label or its disc's index.
struct path_list_file {
    std::string name;  // medium-NN.list, medium-NN.label or medium-NN.index
    std::string text;
};

// The list of every medium that holds a unit, in placement order, then a line for each of the
// medium's root_files (when there are any for it); an empty medium has no list (there is nothing
// to burn, and both tools refuse an empty list). Every refusal comes here.
std::vector<path_list_file> make_path_lists(
    const std::vector<medium_layout>& media, const std::vector<SourceItem>& units,
    const disc_contents& contents, const boost::filesystem::path& base,
    const std::vector<std::vector<root_file>>& root_files = {});

// Whether name is one of the lists' set: "medium-" digits, then ".list", ".label" or ".index".
bool is_path_list_name(const std::string& name);
// Ends the run naming the list when a folder in folder takes a list's name: a file cannot be
// renamed over it. Any other file of that name, a link included, is replaced as a name.
void check_path_list_names(const output_folder& folder, const std::vector<path_list_file>& lists);
// The files of the lists' set in folder that are none of lists: an earlier plan's, to be
// removed. Folders of such a name are left alone.
std::vector<std::string> stale_path_lists(const output_folder& folder,
                                          const std::vector<path_list_file>& lists);
// The path of name in folder, for messages.
std::string path_in(const output_folder& folder, const std::string& name);
