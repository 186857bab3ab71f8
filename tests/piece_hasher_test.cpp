// The hashing threads of the images: every file's digest as one SHA-256 of its bytes gives it,
// whatever the number of threads and however few pieces there are to go round.
#include "image/piece_hasher.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "report/set_manifest.hpp"

TEST(piece_hasher, digests_are_those_of_each_file_whole) {
    constexpr std::size_t piece_bytes = 1000;
    std::mt19937 generator(5);
    std::vector<std::string> files;
    for (const std::size_t size : {0u, 1u, 999u, 1000u, 1001u, 25000u, 7u, 4000u}) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
        files.push_back(bytes);
    }
    for (const unsigned workers : {1u, 3u}) {
        SCOPED_TRACE(workers);
        piece_hasher hasher(4, piece_bytes, workers);
        std::vector<sha256_ctx> hashes(files.size());
        std::vector<std::string> digests(files.size());
        for (std::size_t f = 0; f < files.size(); ++f) {
            sha256_init(&hashes[f]);
            const std::size_t worker = hasher.next_worker();
            // As a file's reader does: a piece taken, filled, handed over, given out, released.
            for (std::size_t at = 0; at < files[f].size(); at += piece_bytes) {
                const std::size_t piece = hasher.take();
                const std::size_t size = std::min(piece_bytes, files[f].size() - at);
                std::memcpy(hasher.data(piece), files[f].data() + at, size);
                hasher.hash(worker, &hashes[f], piece, size);
                hasher.release(piece);
            }
            hasher.finish(worker, &hashes[f], &digests[f]);
        }
        hasher.drain();
        for (std::size_t f = 0; f < files.size(); ++f) EXPECT_EQ(digests[f], sha256_hex(files[f]));
    }
}
