// One medium's image as trevisk writes it: the disc tree its path list describes, each entry
// with the file or folder on disk whose data and attributes it takes.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "iso/root_file.hpp"
#include "scan/source_item.hpp"
#include "scan/unit_contents.hpp"

struct image_entry {
    std::size_t parent = 0;  // entries[0] is the root, its own parent
    std::string name;        // the name's bytes on the disc
    bool is_folder = false;
    // The absolute path of the file or folder it takes its data and attributes from; empty for
    // a file held in text, or a folder with no folder of its own on disk (the root).
    std::string source;
    std::string text;        // a file's bytes when source is empty (the disc's index)
    std::uint64_t size = 0;  // a file's bytes as planned
    // The run writes the source itself before the image (the set's catalogue): until then it is
    // sized as planned.
    bool written_by_run = false;
};

struct image_tree {
    std::vector<image_entry> entries;
    std::string volume_label;
};

// The tree of the medium holding units (in placement order): what medium_tree gives its path
// list, a unit's folders with the folders above them on disk (a folder a unit's place passes
// through is the folder its path passes through, as many names up), then the root files. A
// root file with an empty source holds text.
struct image_root_file {
    std::string name;
    std::string source;
    std::string text;
    std::uint64_t size = 0;
    bool written_by_run = false;
};
image_tree medium_image_tree(const disc_contents& contents, const std::vector<SourceItem>& units,
                             const std::vector<std::uint64_t>& medium_units,
                             const boost::filesystem::path& base,
                             const std::vector<image_root_file>& root_files);

// An entry's place on the disc: its names from the root, joined by "/".
std::string image_path(const image_tree& tree, std::size_t entry);

// Whether the tree holds a file of 4 GiB or more, which only ISO 9660 level 3 stores.
bool image_needs_level_3(const image_tree& tree);
