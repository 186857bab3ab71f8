// Plans generated trees with `trevisk --iso -p` in batch, global and --folder modes and builds
// every medium's image size with xorriso and genisoimage: per mode and tool, the media over
// their capacity, the waste (real free space less planned free space) as a share of the medium,
// and the global packing's media against the batch search's.
// Usage: iso_fit_bench [path of trevisk] (default: the trevisk beside the bench folder).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "iso_tools.hpp"

namespace fs = boost::filesystem;

namespace {

constexpr std::uint64_t mib = 1 << 20;
constexpr std::uint64_t cd700 = 737148928;
constexpr std::uint64_t bd25 = 25025314816ull;
constexpr const char* global_seconds = "3";

void make_file(const std::string& path, std::uint64_t size) {
    fs::create_directories(fs::path(path).parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        std::exit(1);
    }
    close(fd);
}

std::uint64_t mixed_size(std::mt19937_64& random, std::uint64_t mean) {
    const unsigned long band = random() % 100;
    if (band < 70) return random() % (2 * mean);
    if (band < 97) return random() % (8 * mean);
    return random() % (40 * mean);
}

struct tree_case {
    const char* label;
    std::uint64_t medium;
    std::vector<std::string> sources;  // below the tree's root, each one rfolder / --folder
    bool level_3 = false;
};

// A folder of thousands of files with 110-byte names.
tree_case long_names(const std::string& root, std::mt19937_64& random) {
    for (int i = 0; i < 3586; ++i) {
        const std::string serial = std::to_string(i);
        make_file(root + "/names/" + serial + std::string(110 - serial.size(), 'n'),
                  mixed_size(random, 150000));
    }
    return {"3586 files with 110-byte names, CD-700", cd700, {"names"}};
}

// 5,000 folders of a few small files each, in two levels.
tree_case many_folders(const std::string& root, std::mt19937_64& random) {
    for (int f = 0; f < 5000; ++f) {
        const std::string folder =
            root + "/folders/g" + std::to_string(f / 100) + "/f" + std::to_string(f);
        for (int k = 0; k < 3; ++k) make_file(folder + "/x" + std::to_string(k), random() % 270000);
    }
    return {"5000 folders of 3 files, 100 MiB", 100 * mib, {"folders"}};
}

// A deep tree of tiny files: a chain 60 levels deep with side branches.
tree_case deep_tree(const std::string& root, std::mt19937_64& random) {
    std::string chain = root + "/deep";
    for (int level = 0; level < 60; ++level) {
        chain += "/level" + std::to_string(level);
        for (int k = 0; k < 40; ++k) {
            make_file(chain + "/b" + std::to_string(k % 4) + "/t" + std::to_string(k),
                      random() % 30000);
        }
    }
    return {"deep tree (60 levels) of 2400 tiny files, 32 MiB", 32 * mib, {"deep"}};
}

// Two sources whose trees have the same relative paths, links to files and folders, non-ASCII
// and long names, "=" and "\".
tree_case mixed_sources(const std::string& root, std::mt19937_64& random) {
    const char* const stems[] = {"été", "日本語のファイル", "a=b", "back\\slash", "Überlänge"};
    for (const char* year : {"2021", "2022"}) {
        for (int i = 0; i < 600; ++i) {
            std::string name = std::to_string(i) + "_" + stems[i % 5];
            if (i % 7 == 0) name += std::string(150, 'l');
            make_file(root + "/Pics/" + year + "/m" + std::to_string(i % 12) + "/" + name,
                      mixed_size(random, 400000));
        }
    }
    make_file(root + "/real/big.bin", 30 * mib);
    for (int i = 0; i < 40; ++i) {
        make_file(root + "/real/sub/r" + std::to_string(i), mixed_size(random, 200000));
    }
    fs::create_directories(root + "/links");
    fs::create_symlink("../real/big.bin", root + "/links/file_link");
    fs::create_symlink("../real/sub", root + "/links/folder_link");
    return {"same relative paths, links, long non-ASCII names, CD-700",
            cd700,
            {"Pics/2021", "Pics/2022", "links"}};
}

// Files of 5 GiB among smaller ones, on BD-25.
tree_case huge_files(const std::string& root, std::mt19937_64& random) {
    for (int i = 0; i < 3000; ++i) {
        make_file(root + "/video/d" + std::to_string(i % 50) + "/c" + std::to_string(i),
                  mixed_size(random, 4 * mib));
    }
    make_file(root + "/video/d1/huge0.mkv", 5ull << 30);
    make_file(root + "/video/d2/huge1.mkv", 5ull << 30);
    return {"3000 files + two of 5 GiB, BD-25", bd25, {"video"}, true};
}

// The "free" of every medium in a report.
std::vector<std::uint64_t> report_free(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::uint64_t> free;
    for (std::string line; std::getline(in, line);) {
        const std::size_t at = line.find("\"free\" : ");
        if (at != std::string::npos) free.push_back(std::stoull(line.substr(at + 9)));
    }
    return free;
}

struct mode_figures {
    bool ran = false;
    std::size_t media = 0;
    std::size_t over[2] = {0, 0};
    std::size_t refused[2] = {0, 0};  // lists the tool would not build
    std::vector<double> waste[2];     // per tool, per medium with a list
    std::string failure;
};

mode_figures run_mode(const std::string& binary, const std::string& root, const tree_case& tree,
                      const std::vector<std::string>& mode) {
    fs::remove_all(root + "/L");
    std::string command = "cd '" + root + "' && '" + binary + "' --iso -m " +
                          std::to_string(tree.medium) + " -p L -o report.json";
    for (const std::string& word : mode) command += " " + word;
    for (const std::string& source : tree.sources) command += " '" + source + "'";
    command += " > /dev/null 2> error.txt";
    mode_figures out;
    if (std::system(command.c_str()) != 0) {
        std::ifstream error(root + "/error.txt");
        std::getline(error, out.failure);
        return out;
    }
    const std::vector<std::uint64_t> free = report_free(root + "/report.json");
    out.ran = true;
    out.media = free.size();
    const char* const tools[] = {xorriso_tool, genisoimage_tool};
    for (std::size_t m = 0; m < free.size(); ++m) {
        const std::string list = root + "/L/" + path_list_name(m + 1, free.size());
        if (!fs::exists(list)) continue;  // an empty medium has no list
        for (int t = 0; t < 2; ++t) {
            const std::uint64_t real = image_size(tools[t], list, tree.level_3);
            if (real == 0) {
                ++out.refused[t];
                continue;
            }
            if (real > tree.medium) ++out.over[t];
            const double real_free = static_cast<double>(tree.medium) - static_cast<double>(real);
            out.waste[t].push_back((real_free - static_cast<double>(free[m])) /
                                   static_cast<double>(tree.medium));
        }
    }
    return out;
}

double median(const std::vector<double>& given) {
    std::vector<double> values = given;
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// A figure over the media as a percentage, or "-" when there is none.
std::string share(const std::vector<double>& values, double (*figure)(const std::vector<double>&)) {
    if (values.empty()) return "         -";
    char text[32];
    std::snprintf(text, sizeof text, "%9.4f%%", 100 * figure(values));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary =
        argc > 1
            ? argv[1]
            : (fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "trevisk").string();
    const std::string base = (fs::temp_directory_path() / "trevisk-iso-bench").string();
    using tree_maker = tree_case (*)(const std::string&, std::mt19937_64&);
    const tree_maker makers[] = {long_names, many_folders, deep_tree, mixed_sources, huge_files};
    struct mode_case {
        const char* label;
        std::vector<std::string> words;
        bool folder_units;
    };
    const mode_case modes[] = {{"batch", {}, false},
                               {"global", {"-g", "-t", global_seconds}, false},
                               {"folder", {}, true},
                               {"folder -g", {"-g", "-t", global_seconds}, true}};
    std::printf(
        "waste = (real free - planned free) / medium, median and worst over the media the tool "
        "built\n(\"-\": none); over = images larger than the medium; refused = lists the tool "
        "would not build\n\n");
    std::printf("%-56s %-10s %-11s %6s %5s %7s %10s %10s\n", "tree", "mode", "tool", "media",
                "over", "refused", "median", "worst");
    std::uint64_t seed = 1;
    for (const tree_maker make : makers) {
        fs::remove_all(base);
        std::mt19937_64 random(seed++);
        const tree_case tree = make(base, random);
        std::size_t batch_media[2] = {0, 0};  // file units, folder units
        for (const mode_case& mode : modes) {
            std::vector<std::string> words = mode.words;
            // --folder takes each source's entries as units: -f before every source.
            tree_case run = tree;
            if (mode.folder_units) {
                run.sources.clear();
                for (const std::string& source : tree.sources) {
                    words.push_back("-f");
                    words.push_back("'" + source + "'");
                }
            }
            const mode_figures f = run_mode(binary, base, run, words);
            if (!f.ran) {
                std::printf("%-56s %-10s refused: %s\n", tree.label, mode.label, f.failure.c_str());
                continue;
            }
            const bool global = !mode.words.empty();
            std::size_t& batch = batch_media[mode.folder_units ? 1 : 0];
            if (!global) batch = f.media;
            for (int t = 0; t < 2; ++t) {
                std::printf("%-56s %-10s %-11s %6zu %5zu %7zu %s %s", tree.label, mode.label,
                            t == 0 ? "xorriso" : "genisoimage", f.media, f.over[t], f.refused[t],
                            share(f.waste[t], median).c_str(), share(f.waste[t], worst).c_str());
                if (global) std::printf("  (batch %zu)", batch);
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }
    fs::remove_all(base);
    return 0;
}
