// Calibration harness for the exact image sizes: builds random trees of sparse files, writes a
// path list for each, and compares xorriso_image_sectors and genisoimage_image_sectors with
// what `-print-size` of both tools reports. Prints every case that differs and the totals,
// and how often the report's figure (exact_image_bytes) is below either tool's image.
// Usage: iso_exact_harness [--crowded | --linked] [trees] [first seed], or iso_exact_harness
// --list LIST [3] for the figures of one path list (at level 3). --crowded makes trees of a few
// folders of 20 to 70 files whose names in one folder have one length; --linked the random trees
// with a quarter of their files hard links to earlier ones.
#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "iso/exact_image.hpp"
#include "iso/path_list.hpp"
#include "iso_tools.hpp"

namespace fs = boost::filesystem;

namespace {

constexpr std::uint64_t huge_file = 5ull << 30;

// HUGE_SIZE=BYTES in the environment gives the huge files another size (to tell apart what
// they change).
std::uint64_t huge_size() {
    const char* size = std::getenv("HUGE_SIZE");
    return size == nullptr ? huge_file : std::strtoull(size, nullptr, 10);
}

void make_file(const std::string& path, std::uint64_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        std::fprintf(stderr, "cannot make %s\n", path.c_str());
        std::exit(1);
    }
    close(fd);
}

// A random name of one of several kinds: short, 8.3-colliding, long, non-ASCII, dotted.
std::string random_name(std::mt19937_64& r, int style) {
    static const char* const pieces[] = {"a",     "B",      "readme", "x.tar.gz", ".hid",
                                         "été",   "日本",   "=",      "\\",       " ",
                                         "data.", "v1.2.3", "~",      "Ab",       "zz"};
    std::string name;
    switch (style) {
        case 0:  // short words
            for (int k = 0, n = 1 + static_cast<int>(r() % 3); k < n; ++k) name += pieces[r() % 15];
            break;
        case 1:  // colliding at 8.3: a shared stem, a varying tail
            name = std::string("longstemname") + std::to_string(r() % 40) + (r() % 2 ? ".txt" : "");
            break;
        case 2:  // long names, up to 255 bytes
            name = std::to_string(r() % 1000) + std::string(r() % 250, "nmé"[r() % 2]);
            break;
        default:  // mixed length of letters and a random extension
            for (int k = 0, n = 1 + static_cast<int>(r() % 70); k < n; ++k) {
                name += static_cast<char>('a' + r() % 26);
            }
            if (r() % 2) name += "." + std::string(1 + r() % 5, 'e');
    }
    if (name.size() > 255) name.resize(255);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) {
        name.pop_back();  // keep UTF-8 whole
    }
    if (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0xC0) name.pop_back();
    if (name.empty() || name == "." || name == "..") name = "n";
    return name;
}

std::uint64_t random_size(std::mt19937_64& r) {
    switch (r() % 6) {
        case 0:
            return 0;
        case 1:
            return 2048 * (1 + r() % 4);
        case 2:
            return r() % 100;
        default:
            return r() % 300000;
    }
}

struct trial {
    disc_tree tree;
    std::string list;
};

// A random tree on disk below root and its disc tree: one line per top-level entry. With links,
// now and then a file is a hard link to an earlier one, whose data the image holds once.
trial make_trial(const std::string& root, std::mt19937_64& r, std::mt19937_64* links) {
    trial t;
    t.tree.entries.push_back({0, "", true, 0});
    std::vector<std::string> paths{root};
    const int style = static_cast<int>(r() % 5);
    const std::size_t count = 1 + r() % (r() % 4 == 0 ? 1500 : 120);
    const std::size_t depth_bias = r() % 3;
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t parent = 0;
        if (t.tree.entries.size() > 1 && r() % 3 != 0) {
            // Prefer recent folders for depth when depth_bias is high.
            const std::size_t span = t.tree.entries.size();
            parent = depth_bias == 2 ? span - 1 - r() % std::min<std::size_t>(span, 3) : r() % span;
            while (!t.tree.entries[parent].is_folder) parent = t.tree.entries[parent].parent;
        }
        const std::string name = random_name(r, style == 4 ? static_cast<int>(r() % 4) : style);
        bool taken = false;
        for (std::size_t e = 1; e < t.tree.entries.size(); ++e) {
            if (t.tree.entries[e].parent == parent && t.tree.entries[e].name == name) taken = true;
        }
        if (taken) continue;
        const bool folder = r() % 4 == 0;
        const std::uint64_t size = folder ? 0 : (r() % 400 == 0 ? huge_size() : random_size(r));
        const std::size_t earlier =
            links == nullptr || folder || t.tree.entries.size() < 2 || (*links)() % 4 != 0
                ? 0
                : 1 + (*links)() % (t.tree.entries.size() - 1);
        t.tree.entries.push_back({parent, name, folder, size});
        paths.push_back(paths[parent] + "/" + name);
        if (folder) {
            fs::create_directory(paths.back());
        } else if (earlier != 0 && !t.tree.entries[earlier].is_folder &&
                   t.tree.entries[earlier].stores_data) {
            fs::create_hard_link(paths[earlier], paths.back());
            t.tree.entries.back().size = t.tree.entries[earlier].size;
            t.tree.entries.back().stores_data = false;
        } else {
            make_file(paths.back(), size);
        }
    }
    for (std::size_t e = 1; e < t.tree.entries.size(); ++e) {
        if (t.tree.entries[e].parent != 0) continue;
        if (t.tree.entries[e].name.back() == '\\') t.tree.backslash_line = true;
        t.list +=
            escape_graft_path(t.tree.entries[e].name) + "=" + escape_graft_path(paths[e]) + "\n";
    }
    t.tree.deepest_line = 1;
    return t;
}

// A name of about length bytes: its number, then letters (two-byte characters, é, when wide), now
// and then a dot and a three-letter extension; whole UTF-8 characters only.
std::string name_of_length(std::mt19937_64& r, std::size_t length, bool wide, std::size_t k) {
    std::string name = std::to_string(k);
    const bool dotted = length > 5 && r() % 3 == 0;
    const std::size_t stem = dotted ? length - 4 : length;
    while (name.size() < stem) {
        if (wide && name.size() + 2 <= stem) {
            name += "é";
        } else {
            name += static_cast<char>('a' + r() % 26);
        }
    }
    if (dotted) name += "." + std::string(3, static_cast<char>('a' + r() % 26));
    return name;
}

// Folders of 20 to 70 files, each folder's names of one length (short, 8.3-sized, past 31, past
// 64, up to 255), some folders inside others: the directory extents fill sector by sector.
trial make_crowded_trial(const std::string& root, std::mt19937_64& r) {
    static const std::size_t lengths[] = {1,  5,  8,  10,  12,  20,  30,  31,  40,
                                          60, 64, 65, 100, 110, 120, 160, 200, 255};
    trial t;
    t.tree.entries.push_back({0, "", true, 0});
    std::vector<std::string> paths{root};
    const std::size_t folders = 1 + r() % 6;
    for (std::size_t f = 0; f < folders; ++f) {
        // The first folder below the root, the others below the root or an earlier folder.
        const std::size_t parent =
            f == 0 || r() % 2 == 0 ? 0 : 1 + r() % (t.tree.entries.size() - 1);
        if (!t.tree.entries[parent].is_folder) continue;
        const std::string name = "folder" + std::to_string(f);
        t.tree.entries.push_back({parent, name, true, 0});
        paths.push_back(paths[parent] + "/" + name);
        fs::create_directory(paths.back());
        const std::size_t folder = t.tree.entries.size() - 1;
        const std::size_t files = 20 + r() % 51;
        const std::size_t length = lengths[r() % (sizeof lengths / sizeof lengths[0])];
        const bool wide = r() % 4 == 0;
        for (std::size_t k = 0; k < files; ++k) {
            const std::string file = name_of_length(r, std::max<std::size_t>(length, 3), wide, k);
            const std::uint64_t size = random_size(r);
            t.tree.entries.push_back({folder, file, false, size});
            paths.push_back(paths[folder] + "/" + file);
            make_file(paths.back(), size);
        }
    }
    for (std::size_t e = 1; e < t.tree.entries.size(); ++e) {
        if (t.tree.entries[e].parent != 0) continue;
        t.list +=
            escape_graft_path(t.tree.entries[e].name) + "=" + escape_graft_path(paths[e]) + "\n";
    }
    t.tree.deepest_line = 1;
    return t;
}

// The disc tree of an existing path list: each line's target with the folders above it, a
// source folder with everything below it.
disc_tree list_tree(const std::string& path) {
    disc_tree tree;
    tree.entries.push_back({0, "", true, 0});
    std::ifstream in(path);
    const auto child = [&](std::size_t parent, const std::string& name, bool folder) {
        for (std::size_t e = 1; e < tree.entries.size(); ++e) {
            if (tree.entries[e].parent == parent && tree.entries[e].name == name) return e;
        }
        tree.entries.push_back({parent, name, folder, 0});
        return tree.entries.size() - 1;
    };
    std::function<void(std::size_t, const fs::path&)> add_folder = [&](std::size_t at,
                                                                       const fs::path& folder) {
        for (const fs::directory_entry& d : fs::directory_iterator(folder)) {
            const bool is_folder = fs::is_directory(d.path());
            const std::size_t e = child(at, d.path().filename().string(), is_folder);
            if (is_folder) {
                add_folder(e, d.path());
            } else {
                tree.entries[e].size = fs::file_size(d.path());
            }
        }
    };
    for (std::string line; std::getline(in, line);) {
        std::string target, source;
        bool in_source = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                (in_source ? source : target) += line[++i];
            } else if (line[i] == '=' && !in_source) {
                in_source = true;
            } else {
                (in_source ? source : target) += line[i];
            }
        }
        std::vector<std::string> names;
        std::size_t at = 0;
        for (std::size_t start = 0; start <= target.size();) {
            const std::size_t slash = std::min(target.find('/', start), target.size());
            names.push_back(target.substr(start, slash - start));
            start = slash + 1;
        }
        tree.deepest_line = std::max(tree.deepest_line, names.size());
        for (std::size_t k = 0; k + 1 < names.size(); ++k) at = child(at, names[k], true);
        for (const std::string& name : names) {
            if (!name.empty() && name.back() == '\\') tree.backslash_line = true;
        }
        const bool is_folder = fs::is_directory(source);
        const std::size_t e = child(at, names.back(), is_folder);
        if (is_folder) {
            add_folder(e, source);
        } else {
            tree.entries[e].size = fs::file_size(source);
        }
    }
    return tree;
}

// --list FILE [3]: the figures for one path list (at level 3 when asked).
int check_list(const std::string& list, bool level_3) {
    const disc_tree tree = list_tree(list);
    const bool utf8 = names_in_utf8();
    const std::optional<std::uint64_t> g = genisoimage_image_sectors(tree, utf8, level_3);
    std::printf(
        "model: xorriso %llu genisoimage %lld; real: xorriso %llu genisoimage %llu\n",
        static_cast<unsigned long long>(xorriso_image_sectors(tree, utf8, level_3)),
        g ? static_cast<long long>(*g) : -1LL,
        static_cast<unsigned long long>(image_size(xorriso_tool, list, level_3) / 2048),
        static_cast<unsigned long long>(image_size(genisoimage_tool, list, level_3) / 2048));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    if (argc > 2 && std::string(argv[1]) == "--list") return check_list(argv[2], argc > 3);
    const bool crowded = argc > 1 && std::string(argv[1]) == "--crowded";
    const bool linked = argc > 1 && std::string(argv[1]) == "--linked";
    if (crowded || linked) {
        --argc;
        ++argv;
    }
    const int trees = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::uint64_t first_seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    const bool utf8 = names_in_utf8();
    const std::string base = (fs::temp_directory_path() / "trevisk-exact-harness").string();
    int compared[2] = {0, 0}, exact[2] = {0, 0}, below[2] = {0, 0}, report_below[2] = {0, 0};
    for (int k = 0; k < trees; ++k) {
        const std::uint64_t seed = first_seed + static_cast<std::uint64_t>(k);
        std::mt19937_64 random(seed);
        fs::remove_all(base);
        fs::create_directories(base + "/src");
        std::mt19937_64 links(seed);
        const trial t = crowded ? make_crowded_trial(base + "/src", random)
                                : make_trial(base + "/src", random, linked ? &links : nullptr);
        if (t.list.empty()) continue;
        std::ofstream(base + "/list") << t.list;
        // Every fifth tree at level 3 even without a file that needs it: its names.
        const bool level_3 = needs_level_3(t.tree) || seed % 5 == 0;
        const std::uint64_t real[2] = {
            image_size(xorriso_tool, base + "/list", level_3) / 2048,
            image_size(genisoimage_tool, base + "/list", level_3) / 2048};
        const std::optional<std::uint64_t> model[2] = {
            xorriso_image_sectors(t.tree, utf8, level_3),
            genisoimage_image_sectors(t.tree, utf8, level_3)};
        const std::uint64_t report = exact_image_bytes(t.tree, utf8, level_3) / 2048;
        for (int tool = 0; tool < 2; ++tool) {
            const std::uint64_t figure = model[tool] ? *model[tool] : 0;
            ++compared[tool];
            if (report < real[tool]) {
                ++report_below[tool];
                std::printf("seed %llu: the report's image %llu is below %s's %llu\n",
                            static_cast<unsigned long long>(seed),
                            static_cast<unsigned long long>(report),
                            tool == 0 ? "xorriso" : "genisoimage",
                            static_cast<unsigned long long>(real[tool]));
            }
            if (figure == real[tool]) {
                ++exact[tool];
                continue;
            }
            if (figure < real[tool]) ++below[tool];
            std::printf("seed %llu %s: model %llu real %llu (%zu entries)\n",
                        static_cast<unsigned long long>(seed),
                        tool == 0 ? "xorriso" : "genisoimage",
                        static_cast<unsigned long long>(figure),
                        static_cast<unsigned long long>(real[tool]), t.tree.entries.size());
        }
    }
    if (std::getenv("KEEP_TREE") == nullptr) fs::remove_all(base);
    for (int tool = 0; tool < 2; ++tool) {
        std::printf(
            "%s: %d trees, %d exact, %d below the real size, the report's image below it %d\n",
            tool == 0 ? "xorriso" : "genisoimage", compared[tool], exact[tool], below[tool],
            report_below[tool]);
    }
    return 0;
}
