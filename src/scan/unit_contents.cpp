// The disc-contents model: shared folders, places, and units kept or left out.
#include "scan/unit_contents.hpp"

std::string place_key(std::size_t parent, const std::string& name) {
    return std::to_string(parent) + '/' + name;
}

void keep_units(disc_contents& contents, const std::vector<bool>& keep) {
    std::size_t kept = 0, listed = 0;
    for (std::size_t u = 0; u < keep.size(); ++u) {
        if (!keep[u]) continue;
        if (u < contents.listed_start) ++listed;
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
    std::vector<std::size_t> chain;
    for (std::size_t n = contents.unit_node[unit]; n != 0; n = contents.nodes[n].parent) {
        chain.push_back(n);
    }
    std::string target;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!target.empty()) target += '/';
        target += node_name(contents, *it);
    }
    return target;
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
    node.name_start = static_cast<std::uint32_t>(contents.names.size());
    node.name_size = static_cast<std::uint16_t>(name.size());
    contents.names.insert(contents.names.end(), name.begin(), name.end());
    contents.nodes.push_back(node);
    return contents.nodes.size() - 1;
}
