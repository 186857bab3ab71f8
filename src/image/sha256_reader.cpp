// Hashing what a file or an image holds: large reads, one running SHA-256 (nettle).
#include <fcntl.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "image/disc_reading.hpp"
#include "report/set_manifest.hpp"

namespace {

// 1 MiB: a range of 2.5 MiB takes three reads when each is filled, the last of 0.5 MiB.
constexpr std::size_t read_piece = 1 << 20;

}  // namespace

struct sha256_reader::state {
    sha256_ctx hash;
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[read_piece]};
};

sha256_reader::sha256_reader() : state_(new state) {
    sha256_init(&state_->hash);
}

sha256_reader::~sha256_reader() {
    delete state_;
}

// Continues the running hash, so ranges added one after another hash as if joined. After a false
// return, the bytes read before the failure are already in it.
bool sha256_reader::add(int fd, std::uint64_t offset, std::uint64_t size) {
    ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(size),
                    POSIX_FADV_SEQUENTIAL);
    while (size > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(read_piece, size));
        // A short read is no error: offset and size move by what came, and the loop asks for the
        // rest.
        const ssize_t got = ::pread(fd, state_->buffer.get(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file leaves errno unset, so the caller gets ENODATA when the range reaches
            // past it.
            if (got == 0) errno = ENODATA;
            return false;
        }
        sha256_update(&state_->hash, static_cast<std::size_t>(got), state_->buffer.get());
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::uint64_t>(got);
    }
    return true;
}

std::string sha256_reader::hex() {
    return sha256_hex_digest(state_->hash);  // also starts afresh
}
