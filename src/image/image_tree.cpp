// A medium's image tree from the units' contents and their paths on disk.
#include "image/image_tree.hpp"

#include <boost/filesystem/operations.hpp>
#include <unordered_map>

#include "iso/exact_tree.hpp"
#include "iso/iso_format.hpp"

namespace fs = boost::filesystem;

namespace {

// Marks a disc entry that stands for no contents node. medium_image_tree takes the layout from
// medium_tree and the paths on disk from node_sources, joins the two by node number, and appends
// the root files. Entries refer to their parents by index, so the order must be kept from
// medium_tree through to image_path, which climbs those indexes.
constexpr std::size_t none = static_cast<std::size_t>(-1);

// path without its last names: "/a/b/c" less 2 is "/a".
std::string without_names(std::string path, std::size_t names) {
    // Stops early at the top: "/a" less 1 is "/", and so is "/a" less 5. A path without a slash
    // gives an empty string.
    for (std::size_t k = 0; k < names; ++k) {
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return slash == 0 ? "/" : "";
        path.resize(slash);
    }
    return path;
}

// Every contents node of the medium's units with the path on disk it comes from: each unit's own
// nodes below its path, and the shared folders above it by cutting as many names from it.
std::unordered_map<std::size_t, std::string> node_sources(
    const disc_contents& contents, const std::vector<SourceItem>& units,
    const std::vector<std::uint64_t>& medium_units, const fs::path& base) {
    std::unordered_map<std::size_t, std::string> sources;
    for (const std::uint64_t unit : medium_units) {
        const std::size_t top = contents.unit_node[unit];
        const std::string path = fs::absolute(fs::path(units[unit].path.str()), base).string();
        sources[top] = path;
        std::size_t up = 0;
        // Climbs to the root, node 0, which gets no source. With a unit at "/data/x/y" placed as
        // "x/y", the folder node x is one name up and gets "/data/x".
        for (std::size_t n = contents.nodes[top].parent; n != 0; n = contents.nodes[n].parent) {
            ++up;
            // Units may share a folder; the first one in the medium's order settles its source.
            if (sources.count(n) == 0) sources[n] = without_names(path, up);
        }
        // Relies on a parent having a lower number than its children: its path must be in the map
        // already, or the lookup would add an empty one.
        for (std::size_t n = top + 1; n < contents.unit_end[unit]; ++n) {
            const disc_node& node = contents.nodes[n];
            sources[n] = sources[node.parent] + "/" + std::string(node_name(contents, n));
        }
    }
    return sources;
}

}  // namespace

image_tree medium_image_tree(const disc_contents& contents, const std::vector<SourceItem>& units,
                             const std::vector<std::uint64_t>& medium_units, const fs::path& base,
                             const std::vector<image_root_file>& root_files) {
    const disc_tree disc = medium_tree(contents, medium_units);
    const std::unordered_map<std::size_t, std::string> sources =
        node_sources(contents, units, medium_units, base);
    image_tree tree;
    tree.entries.reserve(disc.entries.size() + root_files.size());
    for (const disc_entry& entry : disc.entries) {
        image_entry out{entry.parent, entry.name, entry.is_folder, "", "", entry.size};
        if (entry.node != none) {
            const auto found = sources.find(entry.node);
            if (found != sources.end()) out.source = found->second;
        }
        tree.entries.push_back(std::move(out));
    }
    // Added last and directly below the root, so the indexes of the entries before them stay
    // valid.
    for (const image_root_file& file : root_files) {
        tree.entries.push_back(
            {0, file.name, false, file.source, file.text, file.size, file.written_by_run});
    }
    return tree;
}

std::string image_path(const image_tree& tree, std::size_t entry) {
    std::vector<std::size_t> chain;
    // The root is its own parent, so the climb must stop at 0; for entry 0 itself the path is
    // empty.
    for (std::size_t e = entry; e != 0; e = tree.entries[e].parent) chain.push_back(e);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += tree.entries[*it].name;
    }
    return path;
}

bool image_needs_level_3(const image_tree& tree) {
    for (const image_entry& entry : tree.entries) {
        if (!entry.is_folder && entry.size > iso_format::single_extent_limit) return true;
    }
    return false;
}
