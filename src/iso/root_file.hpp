// A file the tool itself puts at a disc's root beside the units: the set's catalogue, the disc's
// own index.
#pragma once

#include <cstdint>
#include <string>

struct root_file {
    std::string name;    // at the disc's root
    std::string source;  // the file its bytes are read from, absolute
    std::uint64_t size = 0;
};
