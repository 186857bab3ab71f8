// Plans generated trees onto CDs with the ISO size model and builds every medium's image size
// with xorriso and genisoimage: prints the worst overshoot and the prediction error per tree.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "iso/iso_size.hpp"
#include "iso/path_list.hpp"
#include "iso_tools.hpp"
#include "media_layout.hpp"
#include "run_exit.hpp"
#include "text.hpp"

namespace fs = boost::filesystem;

namespace {

constexpr std::uint64_t cd700 = 737148928;

struct tree_shape {
    const char* label;
    std::size_t files;
    std::size_t folders;
    int max_depth;
    std::uint64_t mean_small;  // most files are below this many bytes
    bool folder_units;         // units are the entries directly in the root (files and folders)
    std::uint64_t medium = cd700;
    int huge_files = 0;  // files of 5 GiB, which need ISO 9660 level 3
};

std::string pick_name(std::mt19937_64& random, std::size_t serial, bool folder) {
    static const char* const stems[] = {"photo",  "été", "日本語のファイル", "a=b", "back\\slash",
                                        "report", "x",   "Überlänge-name"};
    // The serial comes first: genisoimage refuses names that agree in their first 64 characters.
    std::string name =
        std::to_string(serial) + "_" + stems[random() % (sizeof stems / sizeof *stems)];
    const unsigned long kind = random() % 10;
    if (kind == 0) name += std::string(60 + random() % 140, 'n');  // long names, up to 200+
    if (kind == 1) name += "=" + std::to_string(random() % 100);
    if (!folder && random() % 4 != 0) name += random() % 2 ? ".jpg" : ".data";
    return name;
}

void make_file(const std::string& path, std::uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        std::exit(1);
    }
    close(fd);
}

// Relative paths of the folders, then files of mixed sizes spread over them.
std::vector<std::pair<std::string, std::uint64_t>> make_tree(const std::string& root,
                                                             const tree_shape& shape,
                                                             std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::string> folders{""};
    std::vector<int> depth{0};
    for (std::size_t i = 0; i < shape.folders; ++i) {
        std::size_t parent = random() % 2 == 0 ? 0 : random() % folders.size();
        while (depth[parent] >= shape.max_depth) parent = random() % folders.size();
        const std::string name = pick_name(random, i, true);
        folders.push_back(folders[parent].empty() ? name : folders[parent] + "/" + name);
        depth.push_back(depth[parent] + 1);
        fs::create_directories(root + "/" + folders.back());
    }
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (std::size_t i = 0; i < shape.files; ++i) {
        // Skewed towards the deeper folders, so most folders hold several files.
        const std::size_t folder = std::max(random() % folders.size(), random() % folders.size());
        const unsigned long band = random() % 100;
        std::uint64_t size = random() % (2 * shape.mean_small);
        if (band >= 70) size = random() % (8 << 20);
        if (band >= 97) size = random() % (120 << 20);
        if (band == 99 && random() % 3 == 0) size = 0;
        const std::string relative =
            (folders[folder].empty() ? "" : folders[folder] + "/") + pick_name(random, i, false);
        make_file(root + "/" + relative, size);
        files.emplace_back(relative, size);
    }
    for (int i = 0; i < shape.huge_files; ++i) {
        const std::string relative =
            folders[random() % folders.size()] + "/huge" + std::to_string(i) + ".mkv";
        make_file(root + "/" + relative, 5ull << 30);
        files.emplace_back(relative, 5ull << 30);
    }
    return files;
}

struct figures {
    std::size_t media = 0;
    std::int64_t worst_overshoot = std::numeric_limits<std::int64_t>::min();
    double worst_error = 0;  // (predicted - real) / medium, largest
    double mean_error = 0;
};

figures check_layout(const std::string& lists, const std::vector<medium_layout>& media,
                     const disc_units& scanned, const std::string& tool, bool level_3,
                     std::uint64_t medium) {
    fs::remove_all(lists);
    write_lists(lists, media, scanned);
    figures out;
    for (std::size_t m = 0; m < media.size(); ++m) {
        if (media[m].units.empty()) continue;  // the tools refuse an empty list
        const std::uint64_t real =
            image_size(tool, lists + "/" + path_list_name(m + 1, media.size()), level_3);
        if (real == 0) {
            return figures{};
        }
        const std::uint64_t predicted = medium - media[m].free;
        out.worst_overshoot =
            std::max(out.worst_overshoot, static_cast<std::int64_t>(real - medium));
        const double error = (static_cast<double>(predicted) - static_cast<double>(real)) / medium;
        // The last medium is open: its error counts like the others, its free space does not.
        out.worst_error = std::max(out.worst_error, error);
        out.mean_error += error / static_cast<double>(media.size());
    }
    out.media = media.size();
    return out;
}

}  // namespace

int main() {
    const tree_shape shapes[] = {
        {"3000 files, 150 folders, depth 6", 3000, 150, 6, 150 << 10, false},
        {"5000 small files, 400 folders, depth 6", 5000, 400, 6, 60 << 10, false},
        {"2000 files, 40 folders, depth 3", 2000, 40, 3, 400 << 10, false},
        {"3000 files, 300 folders, depth 6, folder units", 3000, 300, 6, 150 << 10, true},
        {"6000 files + two of 5 GiB, 300 folders, BD-25", 6000, 300, 6, 4 << 20, false,
         25025314816ull, 2},
    };
    const std::string base = (fs::temp_directory_path() / "trevisk-iso-bench").string();
    std::printf(
        "orders: walk = collection order, batch = each batch of ten shuffled (both sized with\n"
        "placement batched); walk* = collection order, size* = largest first (placement\n"
        "any_order). overshoot = largest real image minus the medium (never positive);\n"
        "err = (predicted use - real image) / medium, worst and mean over the media.\n\n");
    std::printf("%-48s %-6s %-11s %6s %10s %14s %10s %10s\n", "tree", "order", "tool", "media",
                "reserve KB", "overshoot B", "worst err", "mean err");
    std::uint64_t seed = 1;
    for (const tree_shape& shape : shapes) {
        fs::remove_all(base);
        const std::string root = base + "/tree";
        fs::create_directories(root);
        make_tree(root, shape, seed++);
        const disc_units scanned = shape.folder_units ? entry_units(root) : file_units(root);
        const std::vector<SourceItem>& units = scanned.units;
        std::vector<std::uint64_t> collection(units.size());
        std::iota(collection.begin(), collection.end(), 0);
        // What the batch search can make of it: every batch of ten shuffled within itself.
        std::vector<std::uint64_t> shuffled = collection;
        std::mt19937_64 shuffle_random(seed);
        for (std::size_t b = 0; b < shuffled.size(); b += 10) {
            std::shuffle(shuffled.begin() + b, shuffled.begin() + std::min(b + 10, shuffled.size()),
                         shuffle_random);
        }
        struct order_case {
            const char* label;
            iso_placement placement;
            const std::vector<std::uint64_t>* order;  // null: largest unit first
        };
        const order_case orders[] = {{"walk", iso_placement::batched, &collection},
                                     {"batch", iso_placement::batched, &shuffled},
                                     {"walk*", iso_placement::any_order, &collection},
                                     {"size*", iso_placement::any_order, nullptr}};
        for (const order_case& order : orders) {
            disc_units sized_units = scanned;
            std::vector<SourceItem>& sized = sized_units.units;
            iso_sizing sizing;
            try {
                sizing = apply_iso_sizes(sized, scanned.contents, order.placement);
            } catch (const run_exit& exit) {
                std::fprintf(stderr, "%s", encode_utf8(exit.text).c_str());
                return 1;
            }
            const std::uint64_t capacity = iso_capacity(shape.medium, sizing);
            // Largest first scatters every folder's units over all media.
            std::vector<std::uint64_t> largest = collection;
            std::stable_sort(largest.begin(), largest.end(), [&](std::uint64_t a, std::uint64_t b) {
                return sized[a].size > sized[b].size;
            });
            const std::vector<medium_layout> media = replay_layout(
                order.order != nullptr ? *order.order : largest, sized, capacity, capacity);
            for (const char* tool : {"xorriso -as mkisofs", "genisoimage"}) {
                const figures f = check_layout(base + "/lists", media, sized_units, tool,
                                               sizing.needs_level_3, shape.medium);
                const char* tool_name = tool[0] == 'x' ? "xorriso" : "genisoimage";
                if (f.media == 0) {
                    std::printf("%-48s %-6s %-11s refused a list\n", shape.label, order.label,
                                tool_name);
                } else {
                    std::printf("%-48s %-6s %-11s %6zu %10.1f %14lld %9.4f%% %9.4f%%\n",
                                shape.label, order.label, tool_name, f.media,
                                sizing.directory_reserve / 1024.0,
                                static_cast<long long>(f.worst_overshoot), 100 * f.worst_error,
                                100 * f.mean_error);
                }
                std::fflush(stdout);
            }
        }
    }
    fs::remove_all(base);
    return 0;
}
