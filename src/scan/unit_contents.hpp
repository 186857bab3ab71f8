// What every unit puts on a disc: the tree of names the image will hold (the contents scan
// builds it from the scan's own walks), for ISO sizing and the path lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "walk/walk_visitor.hpp"

constexpr std::size_t no_unit = static_cast<std::size_t>(-1);

// One name in the image. A folder that no unit owns is shared: it holds the places of units
// (the source folder's own name, the folders of an rfolder tree) and is merged by name. A node
// that a unit owns (the unit itself and, for a folder unit, everything below it) is that unit's
// alone.
// A node's name is in disc_contents::names (disc_contents::name): no string per node.
struct disc_node {
    std::uint32_t parent = 0;      // nodes[0] is the image's root, its own parent
    std::uint32_t name_start = 0;  // where its name begins in disc_contents::names
    std::uint64_t size = 0;        // a file's bytes
    std::uint32_t unit = unowned;  // the unit that owns it
    std::uint16_t name_size = 0;
    bool is_folder = false;
    bool is_link = false;  // reached by a symbolic link of its own name: its data is the target's

    static constexpr std::uint32_t unowned = static_cast<std::uint32_t>(-1);
    bool owned() const { return unit != unowned; }
};

// A regular file the user may not read: the image tools would leave it off the disc.
struct unreadable_file {
    std::string path;  // as the walk or the unit list gave it
    std::size_t unit = 0;
    bool is_unit = false;  // the file is the unit itself, not a file inside a folder unit
};

struct disc_contents {
    std::vector<disc_node> nodes;
    std::vector<char> names;             // every node's name, one after another
    std::vector<std::size_t> unit_node;  // per unit, its node; a unit's own nodes follow it in
                                         // walk order (pre-order), up to the next unit's
    std::vector<std::size_t> unit_end;   // per unit, one past its last own node
    // Per unit: its folder holds exactly what the walk met (no link, device or pipe, nothing
    // excluded or passed by inside it), so one path-list line for the folder stores just that.
    std::vector<bool> whole;
    std::size_t listed_start = 0;  // the first unit that comes from the unit list
    // (parent, name) of every shared folder, for merging.
    std::unordered_map<std::string, std::size_t> shared;
    // File nodes whose data another node may share (links, hard links, and the files they lead
    // to), in node order, with where the data lives: an image stores such data once, however
    // many of its names lead to it.
    std::vector<std::pair<std::size_t, file_identity>> linked;
    // While the contents are collected, every file's identity is in linked, and here whether it
    // is a link's or a hard link's; the scan then keeps those of linked data alone.
    std::vector<bool> linked_candidate;
    // The regular files the user may not read, in walk order. A file inside a folder unit that the
    // run leaves out (--skip_unreadable) has no node, and its unit is not whole.
    std::vector<unreadable_file> unreadable;
    // Whether two units may take one place: a walk names each entry of a folder once, so only
    // walks that meet in a shared folder (two sources of one name, the root) or listed units can.
    bool places_may_clash = false;
};

// A node's name: a view of disc_contents::names.
inline std::string_view node_name(const disc_contents& contents, std::size_t node) {
    const disc_node& n = contents.nodes[node];
    return {contents.names.data() + n.name_start, n.name_size};
}
// Appends a node of that name and returns its number.
std::size_t add_node(disc_contents& contents, disc_node node, std::string_view name);

// The key of a name in a folder, for disc_contents::shared and collision checks.
std::string place_key(std::size_t parent, const std::string& name);

// The shared folder named name in parent, added when there is none yet.
std::size_t shared_folder(disc_contents& contents, std::size_t parent, const std::string& name);

// Keeps the units whose keep entry is true, in their order, as units are left out of a run.
void keep_units(disc_contents& contents, const std::vector<bool>& keep);

// A unit's place in the image: the names from the root to its node, joined by "/".
std::string unit_target(const disc_contents& contents, std::size_t unit);
// The same into target, which keeps its room from one unit to the next.
void assign_unit_target(std::string& target, const disc_contents& contents, std::size_t unit);

// Whether the unit's path list names it in one line (a file, or a folder the image tool can take
// as it is); else the list names each of its files.
bool listed_whole(const disc_contents& contents, std::size_t unit);
