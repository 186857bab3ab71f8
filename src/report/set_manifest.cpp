// SHA-256 digests by nettle, and the lines of sha256sum's check format.
#include "report/set_manifest.hpp"

#include <nettle/sha2.h>
#include <unistd.h>

#include <cerrno>

// Hashes bytes from memory or a descriptor with SHA-256 and formats lines that sha256sum can
// check. Both ways of hashing fill a context and end in sha256_hex_digest, whose text is the form
// manifest_line takes as hex.
const char* const set_manifest_name = "medium-lists.sha256";

namespace {

constexpr std::size_t read_chunk_bytes = std::size_t{64} * 1024;

}  // namespace

// Reading the digest also resets the context in nettle, so a running hash cannot be continued
// afterwards.
std::string sha256_hex_digest(sha256_ctx& context) {
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : digest) {
        // High half first, so byte 0x3c becomes "3c".
        text += hex[b >> 4];
        text += hex[b & 0xF];
    }
    return text;
}

std::string sha256_hex(std::string_view bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    return sha256_hex_digest(context);
}

// Reads from the descriptor's current offset and leaves it open. An empty result means a read
// failed; an empty file still gives 64 digits.
std::string sha256_hex_of(int fd) {
    sha256_ctx context;
    sha256_init(&context);
    std::string chunk(read_chunk_bytes, '\0');
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {};
        if (got == 0) break;
        sha256_update(&context, static_cast<std::size_t>(got),
                      reinterpret_cast<const std::uint8_t*>(chunk.data()));
    }
    return sha256_hex_digest(context);
}

// A raw newline would split the entry in two, so such names are escaped and the line's leading
// backslash tells sha256sum to undo it.
std::string manifest_line(const std::string& hex, const std::string& name) {
    if (name.find_first_of("\\\n") == std::string::npos) return hex + "  " + name + "\n";
    std::string escaped;
    for (const char c : name) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return "\\" + hex + "  " + escaped + "\n";
}
