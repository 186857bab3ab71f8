// A medium's checksum manifest, written beside its image: every file of the disc with its size
// and SHA-256, in the format `sha256sum -c` checks in the disc's top folder (the size and the
// volume label on comment lines, which sha256sum passes over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct manifest_file {
    std::string path;  // on the disc, its names joined by "/"
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hex
};

struct image_manifest {
    std::string volume_label;
    std::size_t medium = 0, media = 0;
    std::vector<manifest_file> files;
};

// The manifest's text.
std::string manifest_text(const image_manifest& manifest);
// The manifest read back from its text; false with bad_line (from 1) set when a line is neither
// a comment nor a checksum line, or a checksum line has no size line before it.
bool read_manifest(const std::string& text, image_manifest& manifest, std::size_t& bad_line);
