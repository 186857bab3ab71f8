// One packing unit: a file, or a whole sub-folder, with its size in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct SourceItem {
    // The folder value as typed, then "/"-separated names below it: the bytes the file system
    // gave (UTF-8 in practice), decoded only where it is written out.
    std::string path;
    std::uint64_t size = 0;
    // Where the part of path below the source folder it was found in begins (0 when unknown).
    std::size_t relative_start = 0;
};
