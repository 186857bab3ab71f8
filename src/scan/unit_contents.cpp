// The disc-contents model: shared folders, places, and units kept or left out.
#include "scan/unit_contents.hpp"

// Builds a tree of names in flat arrays and reads a unit's place back from it. Nodes are appended,
// with their parent as an index and their name as an offset, so a place is found by climbing from
// a unit's node to node 0. Leaving units out compacts the per-unit arrays alone: nodes stay put,
// which keeps the node numbers in the shared map valid.
std::string place_key(std::size_t parent, const std::string& name) {
    return std::to_string(parent) + '/' + name;
}

void keep_units(disc_contents& contents, const std::vector<bool>& keep) {
    std::size_t kept = 0, listed = 0;
    for (std::size_t u = 0; u < keep.size(); ++u) {
        if (!keep[u]) continue;
        if (u < contents.listed_start) ++listed;
        // kept never exceeds u, so copying down in place overwrites no entry still to be read.
        // With listed_start 3 and keep 1, 0, 1, 1, units 0, 2 and 3 become 0, 1 and 2, and
        // listed_start becomes 2.
        contents.unit_node[kept] = contents.unit_node[u];
        contents.unit_end[kept] = contents.unit_end[u];
        contents.whole[kept] = contents.whole[u];
        ++kept;
    }
    contents.unit_node.resize(kept);
    contents.unit_end.resize(kept);
    contents.whole.resize(kept);
    contents.listed_start = listed;
}

std::string unit_target(const disc_contents& contents, std::size_t unit) {
    std::string target;
    assign_unit_target(target, contents, unit);
    return target;
}

void assign_unit_target(std::string& target, const disc_contents& contents, std::size_t unit) {
    // Measured first, then written from its end: no list of the names on the way up. A "/" goes
    // before a name that has names of any length above it.
    const std::size_t top = contents.unit_node[unit];
    std::size_t bytes = 0;
    for (std::size_t n = top; n != 0; n = contents.nodes[n].parent)
        bytes += contents.nodes[n].name_size;
    std::size_t length = bytes, through = 0;
    for (std::size_t n = top; n != 0; n = contents.nodes[n].parent) {
        through += contents.nodes[n].name_size;
        // The writing pass must make this same test, or end would not come out at 0. For "a"
        // inside "src", bytes is 4: "a" brings through to 1 and adds a slash, "src" brings it to 4
        // and adds none, so length is 5.
        if (through < bytes) ++length;
    }
    target.resize(length);
    std::size_t end = length;
    through = 0;
    for (std::size_t n = top; n != 0; n = contents.nodes[n].parent) {
        const std::string_view name = node_name(contents, n);
        through += name.size();
        end -= name.size();
        name.copy(&target[end], name.size());
        if (through < bytes) target[--end] = '/';
    }
}

bool listed_whole(const disc_contents& contents, std::size_t unit) {
    return !contents.nodes[contents.unit_node[unit]].is_folder || contents.whole[unit];
}

std::size_t shared_folder(disc_contents& contents, std::size_t parent, const std::string& name) {
    const auto found = contents.shared.find(place_key(parent, name));
    if (found != contents.shared.end()) return found->second;
    disc_node node;
    node.parent = static_cast<std::uint32_t>(parent);
    node.is_folder = true;
    const std::size_t made = add_node(contents, node, name);
    contents.shared.emplace(place_key(parent, name), made);
    return made;
}

std::size_t add_node(disc_contents& contents, disc_node node, std::string_view name) {
    // Taken before the name is appended, while the array's size is still the offset where it will
    // begin.
    node.name_start = static_cast<std::uint32_t>(contents.names.size());
    node.name_size = static_cast<std::uint16_t>(name.size());
    contents.names.insert(contents.names.end(), name.begin(), name.end());
    contents.nodes.push_back(node);
    return contents.nodes.size() - 1;
}
