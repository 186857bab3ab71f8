// Instances for the global packing tests that first-fit decreasing cannot solve.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// Three units to a medium, each medium exactly full, shuffled.
inline std::vector<std::uint64_t> exact_triplets(std::size_t media_count, std::uint64_t media,
                                                 std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> sizes;
    for (std::size_t i = 0; i < media_count; ++i) {
        const std::uint64_t a = media / 4 + 1 + rng() % (media / 4 - 2);
        const std::uint64_t b = media / 4 + 1 + rng() % (media - a - media / 4 - media / 4 - 1);
        sizes.insert(sizes.end(), {a, b, media - a - b});
    }
    std::shuffle(sizes.begin(), sizes.end(), rng);
    return sizes;
}
