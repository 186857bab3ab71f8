// A disc read back held against its medium's manifest: each difference as a line for people.
#pragma once

#include <string>
#include <vector>

#include "image/disc_reading.hpp"
#include "image/image_manifest.hpp"

struct disc_check {
    std::vector<std::wstring> differences;  // each a line without its line break
    std::uint64_t files = 0, bytes = 0;     // what the manifest holds
};

// Every file of the manifest must be on the disc with its size and checksum, and the disc must
// hold nothing else; an image's volume label must be the manifest's. The differences come in
// the manifest's order (missing, of another size, changed, unreadable), then what the disc holds
// beyond it, then the label.
disc_check check_disc(const image_manifest& manifest, const disc_reading& reading);

// The sizes check_disc needs hashed: every file of the manifest.
wanted_sizes manifest_sizes(const image_manifest& manifest);
