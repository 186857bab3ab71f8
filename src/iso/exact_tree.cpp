// A medium's disc tree from the units' contents, and the shared sector arithmetic.
#include "iso/exact_tree.hpp"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "iso/iso_format.hpp"

namespace {

using iso_format::sector_bytes;

constexpr std::size_t none = static_cast<std::size_t>(-1);

// A name's first eight bytes as one number that orders as the bytes do (a shorter name first).
std::uint64_t name_prefix(const std::string& name) {
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < sizeof prefix; ++k) {
        const std::uint64_t byte = k < name.size() ? static_cast<unsigned char>(name[k]) : 0;
        prefix = prefix << 8 | byte;
    }
    return prefix;
}

// The entries of one medium's tree, made from contents nodes on first need. A unit's own nodes
// are found by their place in its range of nodes, the shared folders above units in a map: no
// table as long as all the nodes, however many media there are.
struct tree_builder {
    const disc_contents& contents;
    disc_tree tree;
    std::unordered_map<std::size_t, std::size_t> shared_entry;     // shared node -> entry
    std::vector<std::size_t> own_entry;                            // the unit's nodes -> entry
    std::size_t unit_begin = 0, unit_end = 0;                      // the unit being added
    std::unordered_set<file_identity, file_identity_hash> stored;  // linked data in the image

    void start_unit(std::uint64_t unit) {
        unit_begin = contents.unit_node[unit];
        unit_end = contents.unit_end[unit];
        own_entry.assign(unit_end - unit_begin, none);
    }
    std::size_t& entry_of(std::size_t node) {
        if (node >= unit_begin && node < unit_end) return own_entry[node - unit_begin];
        // Units of one folder mostly come one after another: the folder asked last is kept (a
        // map's values stay where they are).
        if (node != last_shared) {
            last_shared = node;
            last_entry = &shared_entry.emplace(node, none).first->second;
        }
        return *last_entry;
    }

    // Whether the image stores node's data with it: not when another name of it came first.
    bool stores_data(std::size_t node) {
        const auto linked = std::lower_bound(contents.linked.begin(), contents.linked.end(), node,
                                             [](const std::pair<std::size_t, file_identity>& a,
                                                std::size_t n) { return a.first < n; });
        if (linked == contents.linked.end() || linked->first != node) return true;
        return stored.insert(linked->second).second;
    }

    // The entry of node, made with its ancestors on first need.
    std::size_t add(std::size_t node) {
        missing.clear();
        for (std::size_t n = node; entry_of(n) == none; n = contents.nodes[n].parent) {
            missing.push_back(n);
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const disc_node& from = contents.nodes[*it];
            tree.entries.push_back({entry_of(from.parent), std::string(node_name(contents, *it)),
                                    from.is_folder, from.size, from.is_folder || stores_data(*it),
                                    *it});
            entry_of(*it) = tree.entries.size() - 1;
        }
        return entry_of(node);
    }

    void add_line(std::size_t node) {
        std::size_t names = 0;
        for (std::size_t e = add(node); e != 0; e = tree.entries[e].parent) {
            ++names;
            const std::string& name = tree.entries[e].name;
            if (!name.empty() && name.back() == '\\') tree.backslash_line = true;
        }
        if (names > tree.deepest_line) tree.deepest_line = names;
    }

    std::vector<std::size_t> missing;
    std::size_t last_shared = none;  // the shared node asked last, and its entry
    std::size_t* last_entry = nullptr;
};

}  // namespace

disc_tree medium_tree(const disc_contents& contents, const std::vector<std::uint64_t>& units) {
    tree_builder b{contents, {}, {}, {}, 0, 0, {}, {}};
    b.tree.entries.push_back(disc_entry{0, "", true, 0});
    if (!contents.nodes.empty()) b.shared_entry[0] = 0;
    for (const std::uint64_t unit : units) {
        b.start_unit(unit);
        const std::size_t top = contents.unit_node[unit];
        if (listed_whole(contents, unit)) {
            b.add_line(top);
            for (std::size_t n = top + 1; n < contents.unit_end[unit]; ++n) b.add(n);
            continue;
        }
        for (std::size_t n = top + 1; n < contents.unit_end[unit]; ++n) {
            if (!contents.nodes[n].is_folder) b.add_line(n);
        }
    }
    return b.tree;
}

disc_tree medium_tree(const disc_contents& contents, const std::vector<std::uint64_t>& units,
                      const std::vector<root_file>& root_files) {
    disc_tree tree = medium_tree(contents, units);
    for (const root_file& file : root_files) {
        tree.entries.push_back(disc_entry{0, file.name, false, file.size});
        tree.deepest_line = std::max<std::size_t>(tree.deepest_line, 1);
    }
    return tree;
}

tree_names name_tree(const disc_tree& tree, bool utf8) {
    const std::size_t count = tree.entries.size();
    tree_names out;
    out.child_start.assign(count + 1, 0);
    for (std::size_t e = 1; e < count; ++e) ++out.child_start[tree.entries[e].parent + 1];
    for (std::size_t e = 0; e < count; ++e) out.child_start[e + 1] += out.child_start[e];
    out.child_list.resize(count > 0 ? count - 1 : 0);
    std::vector<std::uint32_t> placed(out.child_start.begin(), out.child_start.end() - 1);
    for (std::size_t e = 1; e < count; ++e) {
        out.child_list[placed[tree.entries[e].parent]++] = static_cast<std::uint32_t>(e);
    }
    // Each folder's children sorted on their names' first bytes, the names compared only where
    // those agree: the same comparisons' outcomes as on the names, so the same order.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
    const auto before = [&](const std::pair<std::uint64_t, std::uint32_t>& a,
                            const std::pair<std::uint64_t, std::uint32_t>& b) {
        if (a.first != b.first) return a.first < b.first;
        return tree.entries[a.second].name < tree.entries[b.second].name;
    };
    for (std::size_t e = 0; e < count; ++e) {
        if (out.child_start[e + 1] - out.child_start[e] < 2) continue;
        keyed.clear();
        for (std::size_t k = out.child_start[e]; k < out.child_start[e + 1]; ++k) {
            keyed.emplace_back(name_prefix(tree.entries[out.child_list[k]].name),
                               out.child_list[k]);
        }
        std::sort(keyed.begin(), keyed.end(), before);
        for (std::size_t k = 0; k < keyed.size(); ++k) {
            out.child_list[out.child_start[e] + k] = keyed[k].second;
        }
    }
    out.char_start.reserve(count + 1);
    for (const disc_entry& entry : tree.entries) {
        out.char_start.push_back(static_cast<std::uint32_t>(out.chars.size()));
        append_name_characters(out.chars, entry.name, utf8);
    }
    out.char_start.push_back(static_cast<std::uint32_t>(out.chars.size()));
    return out;
}

std::uint64_t extent_sectors(const std::vector<std::uint64_t>& records, sector_fill fill) {
    // A record may end at most this far into a sector.
    const std::uint64_t end = fill == sector_fill::to_end ? sector_bytes : sector_bytes - 1;
    std::uint64_t full = 0, used = 0;
    for (const std::uint64_t record : records) {
        if (used + record > end) {
            ++full;
            used = 0;
        }
        used += record;
    }
    return full + (used > 0 ? 1 : 0);
}

std::uint64_t sectors_of(std::uint64_t bytes) {
    return bytes / sector_bytes + (bytes % sector_bytes != 0 ? 1 : 0);
}

bool names_in_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

void append_name_characters(std::vector<std::uint32_t>& out, const std::string& name, bool utf8) {
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t length = !utf8 || c < 0x80  ? 1
                                   : (c >> 5) == 0x6  ? 2
                                   : (c >> 4) == 0xE  ? 3
                                   : (c >> 3) == 0x1E ? 4
                                                      : 1;
        bool valid = length == 1 || i + length <= name.size();
        std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            out.push_back(c);
            ++i;
            continue;
        }
        out.push_back(code);
        i += length;
    }
}
