// What a disc holds, read back for --verify: every file below a folder (a mounted disc or a copy
// of one) or in an image (an image file or the disc's device, read through libisofs), each with
// its size and, where the manifest names it with that size, the SHA-256 of its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct disc_file {
    std::string path;  // below the top, its names joined by "/"
    std::uint64_t size = 0;
    bool regular = true;  // a file; else another kind of entry (a link, a device)
    std::string sha256;   // empty when not asked for, or when it could not be read
    std::wstring error;   // why its bytes could not be read
};

struct disc_reading {
    std::vector<disc_file> files;
    bool labelled = false;  // an image's volume label is known
    std::string volume_label;
    std::wstring error;  // why the folder or image could not be read at all
};

// The sizes of the files whose bytes are wanted, by path: a file of another size is not hashed.
using wanted_sizes = std::unordered_map<std::string, std::uint64_t>;

// Reads the folder's tree; an entry it cannot list or read is one file with its error.
disc_reading read_folder(const std::string& folder, const wanted_sizes& wanted);
// Reads an ISO 9660 image, its Rock Ridge names where it has them; error set when the build has
// no libisofs or the image cannot be read.
disc_reading read_image(const std::string& image, const wanted_sizes& wanted);

// name's place below the place prefix ("" at the top), as both readers name what they meet.
inline std::string place_below(const std::string& prefix, const std::string& name) {
    if (prefix.empty()) return name;
    std::string place = prefix;
    place += '/';
    place += name;
    return place;
}

// The SHA-256 (lower-case hex) of size bytes from fd at offset, appended to a running digest;
// false with errno set when a read fails or ends early.
class sha256_reader {
  public:
    sha256_reader();
    ~sha256_reader();
    sha256_reader(const sha256_reader&) = delete;
    sha256_reader& operator=(const sha256_reader&) = delete;
    bool add(int fd, std::uint64_t offset, std::uint64_t size);
    std::string hex();  // the digest of everything added, and a fresh start

  private:
    struct state;
    state* state_;
};
