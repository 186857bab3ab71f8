// Plans generated trees with `trevisk --iso -p` in batch, global and --folder modes and builds
// every medium's image size with xorriso and genisoimage: per tree, mode and tool, the media over
// their capacity, the media where the tool's image leaves less than planned, the waste (real free
// space less planned free space) as a share of the medium, the written plan against its bound
// (from the text plan), and the global packing's media against the batch search's. A summary per
// mode and tool closes it.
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
constexpr std::uint64_t dvd_r = 2295104ull * 2048;  // a blank DVD+R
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

// 300 folders of 30 files with 10-byte names: 32 records of 128 bytes fill a sector to its end,
// which genisoimage does not allow.
tree_case crowded_folders(const std::string& root, std::mt19937_64& random) {
    for (int f = 0; f < 300; ++f) {
        for (int k = 0; k < 30; ++k) {
            make_file(
                root + "/crowded/f" + std::to_string(f) + "/name" + std::to_string(10 + k) + ".abc",
                20000 + random() % 180000);
        }
    }
    return {"300 folders of 30 files with 10-byte names, CD-700", cd700, {"crowded"}};
}

// A photo tree: 80 days of 100 photos of 1 to 6 MB, on blank DVD+R.
tree_case photos(const std::string& root, std::mt19937_64& random) {
    for (int day = 0; day < 80; ++day) {
        const std::string folder =
            root + "/photos/2023/" + std::to_string(1 + day / 20) + "/d" + std::to_string(day);
        for (int k = 0; k < 100; ++k) {
            make_file(folder + "/IMG_" + std::to_string(1000 + k) + ".JPG",
                      1000000 + random() % 5000000);
        }
    }
    return {"8000 photos of 1-6 MB in 80 folders, DVD+R", dvd_r, {"photos"}};
}

// Files with hard links and links to them in other folders, on 50 MiB.
tree_case linked_files(const std::string& root, std::mt19937_64& random) {
    std::vector<std::string> files;
    for (int i = 0; i < 400; ++i) {
        files.push_back(root + "/linked/src" + std::to_string(i % 8) + "/f" + std::to_string(i));
        make_file(files.back(), 100000 + random() % 2000000);
    }
    for (int i = 0; i < 150; ++i) {
        const std::string& target = files[random() % files.size()];
        const std::string name =
            root + "/linked/hard" + std::to_string(i % 5) + "/h" + std::to_string(i);
        fs::create_directories(fs::path(name).parent_path());
        fs::create_hard_link(target, name);
    }
    for (int i = 0; i < 100; ++i) {
        const std::string& target = files[random() % files.size()];
        const std::string name = root + "/linked/soft/s" + std::to_string(i);
        fs::create_directories(fs::path(name).parent_path());
        fs::create_symlink(target, name);
    }
    return {"400 files, 150 hard links, 100 links, 50 MiB", 50 * mib, {"linked"}};
}

// Eight files of 1.8 to 5.5 MB in three folders, on 10 MiB: a few media, each nearly full.
tree_case eight_files(const std::string& root, std::mt19937_64& random) {
    for (int k = 0; k < 8; ++k) {
        make_file(root + "/eight/f" + std::to_string(random() % 3) + "/file" + std::to_string(k),
                  1800000 + random() % 3700000);
    }
    return {"8 files of 1.8-5.5 MB in 3 folders, 10 MiB", 10 * mib, {"eight"}};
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
    std::size_t bound = 0;  // the text plan's lower bound
    bool proven = false;    // the text plan says "Fewest media: proven"
    std::size_t over[2] = {0, 0};
    std::size_t less[2] = {0, 0};     // images that leave less free than planned
    std::size_t refused[2] = {0, 0};  // lists the tool would not build
    std::vector<double> waste[2];     // per tool, per medium with a list
    std::string failure;
};

// The text plan's "Lower bound: N" and whether it says the count is proven.
void read_bound(const std::string& binary, const std::string& root, const std::string& words,
                mode_figures& out) {
    const std::string command =
        "cd '" + root + "' && '" + binary + "' --format text" + words + " > plan.txt 2> /dev/null";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream in(root + "/plan.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Lower bound: ", 0) == 0) out.bound = std::stoull(line.substr(13));
        if (line == "Fewest media: proven") out.proven = true;
    }
}

mode_figures run_mode(const std::string& binary, const std::string& root, const tree_case& tree,
                      const std::vector<std::string>& mode) {
    fs::remove_all(root + "/L");
    std::string words = " --iso -m " + std::to_string(tree.medium);
    for (const std::string& word : mode) words += " " + word;
    for (const std::string& source : tree.sources) words += " '" + source + "'";
    const std::string command = "cd '" + root + "' && '" + binary + "' -p L -o report.json" +
                                words + " > /dev/null 2> error.txt";
    mode_figures out;
    if (std::system(command.c_str()) != 0) {
        std::ifstream error(root + "/error.txt");
        std::getline(error, out.failure);
        return out;
    }
    const std::vector<std::uint64_t> free = report_free(root + "/report.json");
    read_bound(binary, root, words, out);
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
            if (tree.medium - std::min(real, tree.medium) < free[m]) ++out.less[t];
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

// The text plan's media, bound and proof of a run, or media 0 when it failed.
mode_figures text_plan(const std::string& binary, const std::string& root,
                       const std::string& words) {
    mode_figures f;
    const std::string command =
        "cd '" + root + "' && '" + binary + "' --format text" + words + " > plan.txt 2> /dev/null";
    if (std::system(command.c_str()) != 0) return f;
    std::ifstream in(root + "/plan.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Media: ", 0) == 0) f.media = std::stoull(line.substr(7));
        if (line.rfind("Lower bound: ", 0) == 0) f.bound = std::stoull(line.substr(13));
        if (line == "Fewest media: proven") f.proven = true;
    }
    return f;
}

// Many small random trees (4 to 23 files of 0.1 to 6 MB in up to four folders) on 7 and 10 MiB,
// planned in batch and global mode: how often the global plan has more media than the batch
// plan, more than its bound, or says "proven" above its bound.
void random_trees(const std::string& binary, const std::string& base) {
    constexpr int trees = 300;
    int global_more = 0, above_bound = 0, proven_above = 0, global_fewer = 0, failed = 0;
    for (int seed = 1; seed <= trees; ++seed) {
        fs::remove_all(base);
        std::mt19937_64 random(static_cast<std::uint64_t>(1000 + seed));
        const int files = 4 + static_cast<int>(random() % 20);
        for (int k = 0; k < files; ++k) {
            make_file(base + "/t/f" + std::to_string(random() % 4) + "/" + std::to_string(k),
                      100000 + random() % 6000000);
        }
        const std::string medium = seed % 2 == 0 ? "10M" : "7M";
        const mode_figures b = text_plan(binary, base, " -s -m " + medium + " t");
        const mode_figures g = text_plan(binary, base, " -s -g -t 1 -m " + medium + " t");
        if (b.media == 0 || g.media == 0) {
            ++failed;
            continue;
        }
        if (g.media > b.media) ++global_more;
        if (g.media < b.media) ++global_fewer;
        if (g.media > g.bound) ++above_bound;
        if (g.proven && g.media != g.bound) ++proven_above;
    }
    std::printf(
        "\n%d random trees on 7 and 10 MiB (-s, batch and -g -t 1): global more media than "
        "batch %d, fewer %d;\nglobal above its bound %d, said proven above it %d; runs "
        "that failed %d\n",
        trees, global_more, global_fewer, above_bound, proven_above, failed);
}

// Per mode and tool, the figures over every tree.
struct summary {
    std::size_t over = 0, less = 0, runs = 0, above_bound = 0, proven_above = 0;
    long global_minus_batch = 0;  // the largest, over the trees (global modes)
    std::vector<double> waste;
};

void print_row(const char* tree, const char* mode, int tool, const mode_figures& f,
               long global_minus_batch, bool global) {
    std::printf("%-52s %-9s %-11s %5zu %5zu %6s %4zu %4zu %7zu %s %s", tree, mode,
                tool == 0 ? "xorriso" : "genisoimage", f.media, f.bound, f.proven ? "yes" : "no",
                f.over[tool], f.less[tool], f.refused[tool], share(f.waste[tool], median).c_str(),
                share(f.waste[tool], worst).c_str());
    if (global) std::printf(" %+4ld", global_minus_batch);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const std::string binary =
        argc > 1
            ? argv[1]
            : (fs::absolute(fs::path(argv[0])).parent_path().parent_path() / "trevisk").string();
    const std::string base = (fs::temp_directory_path() / "trevisk-iso-bench").string();
    using tree_maker = tree_case (*)(const std::string&, std::mt19937_64&);
    const tree_maker makers[] = {long_names,    many_folders, deep_tree,
                                 mixed_sources, huge_files,   crowded_folders,
                                 photos,        linked_files, eight_files};
    struct mode_case {
        const char* label;
        std::vector<std::string> words;
        bool folder_units;
    };
    const mode_case modes[] = {{"batch", {}, false},
                               {"global", {"-g", "-t", global_seconds}, false},
                               {"folder", {"--split_big"}, true},
                               {"folder -g", {"--split_big", "-g", "-t", global_seconds}, true}};
    std::printf(
        "waste = (real free - planned free) / medium, median and worst over the media the tool "
        "built\n(\"-\": none); over = images larger than the medium; less = images that leave "
        "less free than\nplanned; refused = lists the tool would not build; bound and proven: "
        "the text plan's; g-b = global\nmedia less batch media\n\n");
    std::printf("%-52s %-9s %-11s %5s %5s %6s %4s %4s %7s %10s %10s %4s\n", "tree", "mode", "tool",
                "media", "bound", "proven", "over", "less", "refused", "median", "worst", "g-b");
    std::vector<summary> totals(2 * (sizeof modes / sizeof modes[0]));
    std::uint64_t seed = 1;
    for (const tree_maker make : makers) {
        fs::remove_all(base);
        std::mt19937_64 random(seed++);
        const tree_case tree = make(base, random);
        std::size_t batch_media[2] = {0, 0};  // file units, folder units
        for (std::size_t k = 0; k < sizeof modes / sizeof modes[0]; ++k) {
            const mode_case& mode = modes[k];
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
                std::printf("%-52s %-9s refused: %s\n", tree.label, mode.label, f.failure.c_str());
                continue;
            }
            const bool global =
                std::find(mode.words.begin(), mode.words.end(), "-g") != mode.words.end();
            std::size_t& batch = batch_media[mode.folder_units ? 1 : 0];
            if (!global) batch = f.media;
            const long minus = static_cast<long>(f.media) - static_cast<long>(batch);
            for (int t = 0; t < 2; ++t) {
                print_row(tree.label, mode.label, t, f, minus, global);
                summary& total = totals[2 * k + static_cast<std::size_t>(t)];
                ++total.runs;
                total.over += f.over[t];
                total.less += f.less[t];
                if (f.media > f.bound) ++total.above_bound;
                if (f.proven && f.media > f.bound) ++total.proven_above;
                if (global) total.global_minus_batch = std::max(total.global_minus_batch, minus);
                total.waste.insert(total.waste.end(), f.waste[t].begin(), f.waste[t].end());
            }
            std::fflush(stdout);
        }
    }
    std::printf(
        "\nover every tree: media over capacity, media leaving less than planned, runs "
        "above their bound\n(of them said proven), waste median and worst, the largest "
        "global less batch\n\n");
    for (std::size_t k = 0; k < sizeof modes / sizeof modes[0]; ++k) {
        for (int t = 0; t < 2; ++t) {
            const summary& total = totals[2 * k + static_cast<std::size_t>(t)];
            std::printf(
                "%-9s %-11s runs %3zu  over %zu  less %zu  above bound %zu (proven %zu)"
                "  waste %s %s",
                modes[k].label, t == 0 ? "xorriso" : "genisoimage", total.runs, total.over,
                total.less, total.above_bound, total.proven_above,
                share(total.waste, median).c_str(), share(total.waste, worst).c_str());
            if (k % 2 == 1) std::printf("  g-b %+ld", total.global_minus_batch);
            std::printf("\n");
        }
    }
    random_trees(binary, base);
    fs::remove_all(base);
    return 0;
}
