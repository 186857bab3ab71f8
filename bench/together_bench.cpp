// --together on generated album lists (albums of 5 to 25 tracks, compressed and lossless, onto CDs
// and DVDs): the search's media and folders spread, then --together's, against the bounds (at most
// one folder cut a boundary: media - 1; at least the folders larger than a medium), the most
// media one folder lies on, the last medium's free space, and the time --together takes after the
// search (the best of three runs).
// Prints figures; asserts nothing about time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "global/folders_together.hpp"
#include "global/global_pack.hpp"

namespace {

constexpr std::uint64_t mib = 1 << 20;
// 4482 * mib is 4,699,717,632, past the 32-bit range, so the product relies on mib being 64 bits
// wide.
constexpr std::uint64_t cd700 = 737148928, dvd_plus_r = 4482 * mib;
constexpr int timed_runs = 3;

// sizes and folder_of run in parallel: track u holds sizes[u] bytes and belongs to album
// folder_of[u], a number below albums. Both must grow together.
struct album_list {
    std::string name;
    std::uint64_t medium;
    std::vector<std::uint64_t> sizes;
    std::vector<std::size_t> folder_of;
    std::size_t albums = 0;
};

// The engine's sequence is fixed by the standard and reduced with plain %, so a seed gives the
// same list with any standard library. largest must not be below smallest.
album_list albums(const char* name, std::size_t count, std::uint64_t smallest,
                  std::uint64_t largest, std::uint64_t medium, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    album_list list{name, medium, {}, {}, count};
    for (std::size_t a = 0; a < count; ++a) {
        // rng() % 21 is 0 to 20, hence 5 to 25 tracks, 15 on average.
        const std::size_t tracks = 5 + rng() % 21;
        for (std::size_t t = 0; t < tracks; ++t) {
            // The + 1 keeps largest itself within reach.
            list.sizes.push_back(smallest + rng() % (largest - smallest + 1));
            list.folder_of.push_back(a);
        }
    }
    return list;
}

// The seeds repeat for both media, so a CD list and its DVD+R twin hold the same tracks and differ
// only in capacity. At 15 tracks an album, 670 albums come to about 10,000 tracks.
std::vector<album_list> lists() {
    std::vector<album_list> out;
    for (const auto& [medium, medium_name] :
         {std::pair{cd700, "CD"}, std::pair{dvd_plus_r, "DVD+R"}}) {
        const std::string mp3 = std::string("300 albums, 3-12 MiB tracks, ") + medium_name;
        const std::string flac = std::string("300 albums, 15-45 MiB tracks, ") + medium_name;
        const std::string mp3_10k = std::string("670 albums, 3-12 MiB tracks, ") + medium_name;
        const std::string flac_10k = std::string("670 albums, 15-45 MiB tracks, ") + medium_name;
        out.push_back(albums(mp3.c_str(), 300, 3 * mib, 12 * mib, medium, 1));
        out.push_back(albums(flac.c_str(), 300, 15 * mib, 45 * mib, medium, 2));
        out.push_back(albums(mp3_10k.c_str(), 670, 3 * mib, 12 * mib, medium, 3));
        out.push_back(albums(flac_10k.c_str(), 670, 15 * mib, 45 * mib, medium, 4));
    }
    return out;
}

// Strictly larger: an album that fills a medium exactly can still lie on one. On a CD, 25 tracks
// of 30 MiB make 786,432,000 bytes, over 737,148,928, so that album counts.
std::size_t larger_than_a_medium(const album_list& list) {
    std::vector<std::uint64_t> bytes(list.albums, 0);
    for (std::size_t u = 0; u < list.sizes.size(); ++u) bytes[list.folder_of[u]] += list.sizes[u];
    return static_cast<std::size_t>(std::count_if(
        bytes.begin(), bytes.end(), [&](std::uint64_t b) { return b > list.medium; }));
}

// The most media one folder of the layout lies on.
std::size_t widest_folder(const album_list& list, const std::vector<std::size_t>& order) {
    std::vector<std::vector<std::uint64_t>> on(list.albums);
    std::uint64_t medium = 0, room = list.medium;
    for (const std::size_t u : order) {
        // Replays the order as a sequential fill that never returns to an earlier medium. With
        // room for 700, sizes 400, 200 and 300 put the third on the next medium, as only 100 is
        // left. Each size must fit an empty medium, or the unsigned room would wrap below zero.
        if (room < list.sizes[u]) ++medium, room = list.medium;
        room -= list.sizes[u];
        auto& media = on[list.folder_of[u]];
        // Neighbouring tracks of a folder on the same medium add one entry, not one each.
        if (media.empty() || media.back() != medium) media.push_back(medium);
    }
    std::size_t widest = 0;
    for (auto& media : on) {
        std::sort(media.begin(), media.end());
        widest = std::max<std::size_t>(
            widest,
            static_cast<std::size_t>(std::unique(media.begin(), media.end()) - media.begin()));
    }
    return widest;
}

}  // namespace

int main() {
    std::printf("%-36s %6s %5s %7s %7s %5s %5s %6s %13s %13s %8s\n", "list", "tracks", "media",
                "spread", "spread", "least", "most", "widest", "free", "free", "seconds");
    std::printf("%-36s %6s %5s %7s %7s %5s %5s %6s %13s %13s %8s\n", "", "", "", "-g", "tgther", "",
                "", "", "-g", "together", "together");
    for (const album_list& list : lists()) {
        // The first medium gets the same capacity as the others, which widest_folder's replay also
        // assumes.
        const media_capacity capacity{list.medium, list.medium};
        const global_pack_result searched = global_pack(list.sizes, capacity, 10, {});
        // The search runs once per list, outside the timing; each timed run starts from this same
        // fill.
        const fill_order searched_fill{searched.order, searched.media, searched.last_free};
        together_result result;
        double best_seconds = 1e9;
        for (int run = 0; run < timed_runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            result =
                keep_folders_together(list.sizes, list.folder_of, capacity, searched_fill, 10, {});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // The minimum is kept because other load on the machine can only lengthen a run. The
            // other figures come from the last run's result.
            best_seconds = std::min(best_seconds, took.count());
        }
        // media - 1 cannot wrap, since each list has tracks and so needs at least one medium. A
        // differing media count only marks the row; the exit status stays 0.
        std::printf(
            "%-36s %6zu %5llu %7zu %7zu %5zu %5llu %6zu %13llu %13llu %8.3f%s\n", list.name.c_str(),
            list.sizes.size(), static_cast<unsigned long long>(result.media),
            result.searched_spread, result.spread, larger_than_a_medium(list),
            static_cast<unsigned long long>(result.media - 1), widest_folder(list, result.order),
            static_cast<unsigned long long>(searched.last_free),
            static_cast<unsigned long long>(result.last_free), best_seconds,
            result.media == searched.media ? "" : "  (media differ)");
    }
    std::printf(
        "least: folders larger than a medium (spread in any layout); most: media - 1, one\n"
        "folder cut at each boundary; widest: the most media one folder lies on\n");
    return 0;
}
