// Writing one medium's ISO 9660 image with Joliet and Rock Ridge (libisofs), each file's SHA-256
// recorded as its bytes go into the image. A build without libisofs has the same calls, which say
// that images are not available.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/image_tree.hpp"

// Whether this build writes and reads images.
bool images_available();

// Why an image could not be sized or written: a file that could not be read (path set) or
// changed since it was planned, the image's own file that could not be written, or the library.
struct image_failure {
    enum class kind { none, source, changed, output, too_large, library };
    kind what = kind::none;
    std::string path;  // the source file concerned, when there is one
    std::wstring reason;
    bool failed() const { return what != kind::none; }
};

// The bytes of the image of tree, as libisofs lays it out (at ISO level 3 when a file has 4 GiB
// or more): the very size write_image writes. Every file and folder is asked its status.
std::uint64_t image_bytes(const image_tree& tree, image_failure& failure);

// A file of the image and the SHA-256 (lower-case hex) of the bytes the image holds for it.
struct file_digest {
    std::size_t entry = 0;
    std::uint64_t size = 0;
    std::string sha256;
};

// How far a write has come: bytes written, of the image's total.
using image_progress = std::function<void(std::uint64_t written, std::uint64_t total)>;

// Writes the image of tree to fd from its start. Each file's data is read once, and its digest
// recorded as it goes into the image; a file whose size is no longer the planned one fails the
// write, as does a read or write error (failure says which); an image of more than capacity
// bytes is refused before a byte is written. Returns the digests in entry order and sets bytes to
// the image's size.
std::vector<file_digest> write_image(const image_tree& tree, int fd, const image_progress& progress,
                                     std::uint64_t& bytes, image_failure& failure,
                                     std::uint64_t capacity);
