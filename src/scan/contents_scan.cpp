// The scans of collect_units as folder-walk visitors that also record each unit's names. What
// the walk passes by inside a folder unit (an excluded entry, a link that leads nowhere, a
// folder on another file system) takes the unit's one path-list line away, in the same walk.
#include "scan/contents_scan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "run_exit.hpp"
#include "scan/source_scan.hpp"
#include "scan/unit_list.hpp"
#include "scan/walk_progress.hpp"
#include "text/readable_text.hpp"
#include "text/text.hpp"

namespace {

// The walk of the contents scan: the user's, asking for each file's read permission, since an
// image tool leaves a file it cannot read off the disc.
walk_options readable_walk(const command_line_values& values) {
    walk_options options = values.walk;
    options.check_readable = true;
    return options;
}

std::string last_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The node of a walk's top: the source folder's own name below the root.
std::size_t source_node(disc_contents& contents, const std::string& name) {
    // A second source of that name, or the root, meets another walk's places.
    if (name.empty() || contents.shared.count(place_key(0, name)) != 0) {
        contents.places_may_clash = true;
    }
    return name.empty() ? 0 : shared_folder(contents, 0, name);
}

// Adds a name the walk met to unit's own nodes. A link below the unit's own node makes one list
// line for the unit's folder wrong: that line would store the link itself.
std::size_t add_unit_node(disc_contents& contents, std::size_t parent, const walk_entry& entry,
                          std::size_t unit) {
    disc_node node;
    node.parent = static_cast<std::uint32_t>(parent);
    node.is_folder = entry.kind == entry_kind::folder;
    node.size = node.is_folder ? 0 : entry.size;
    node.unit = static_cast<std::uint32_t>(unit);
    node.is_link = entry.is_link;
    if (entry.is_link && contents.unit_node[unit] != contents.nodes.size()) {
        contents.whole[unit] = false;
    }
    if (entry.kind == entry_kind::file) {
        contents.linked.emplace_back(contents.nodes.size(), entry.identity);
        contents.linked_candidate.push_back(entry.is_link || entry.more_names);
    }
    const std::size_t slash = entry.path.rfind('/');
    return add_node(
        contents, node,
        std::string_view(entry.path).substr(slash == std::string::npos ? 0 : slash + 1));
}

// Of every file's identity, keeps those of data that several names of the plan may lead to: a
// link's, a hard link's, and a plain file's that one of those leads to.
void keep_linked(disc_contents& contents) {
    std::unordered_set<file_identity, file_identity_hash> shared;
    for (std::size_t k = 0; k < contents.linked.size(); ++k) {
        if (contents.linked_candidate[k]) shared.insert(contents.linked[k].second);
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < contents.linked.size(); ++k) {
        if (shared.count(contents.linked[k].second) != 0) {
            contents.linked[kept++] = contents.linked[k];
        }
    }
    contents.linked.resize(kept);
    contents.linked.shrink_to_fit();
    contents.linked_candidate.clear();
    contents.linked_candidate.shrink_to_fit();
}

// Whether a file inside a folder unit is one the user may not read, noted; with skip it is left
// out of the unit, whose folder is then listed file by file.
bool left_out_unreadable(disc_contents& contents, const walk_entry& entry, std::size_t unit,
                         bool skip) {
    if (entry.kind != entry_kind::file || entry.readable) return false;
    contents.unreadable.push_back({entry.path, unit, false});
    if (!skip) return false;
    contents.whole[unit] = false;
    return true;
}

// Records what each unit puts on the disc while the scans' own rule forms the units.
class contents_visitor : public unit_forming_visitor {
  public:
    contents_visitor(disc_contents& contents, std::vector<SourceItem>& units, std::size_t top,
                     std::size_t depth, unit_split* split, unit_files* files, bool skip_unreadable)
        : unit_forming_visitor(units, depth, split, files),
          contents_(contents),
          folders_{top},
          skip_unreadable_(skip_unreadable) {}

  private:
    void unit_started(const walk_entry& entry, std::size_t unit) override {
        contents_.unit_node.push_back(contents_.nodes.size());
        contents_.unit_end.push_back(contents_.nodes.size());
        contents_.whole.push_back(true);
        if (entry.kind == entry_kind::file && !entry.readable) {
            contents_.unreadable.push_back({entry.path, unit, true});
        }
        const std::size_t node = add_own(entry, unit);
        if (entry.kind == entry_kind::folder) folders_.push_back(node);
    }
    void inside_unit(const walk_entry& entry, std::size_t unit) override {
        if (entry.kind == entry_kind::other) {
            contents_.whole[unit] = false;  // not stored: the list says so
            return;
        }
        if (left_out_unreadable(contents_, entry, unit, skip_unreadable_)) return;
        const std::size_t node = add_own(entry, unit);
        if (entry.kind == entry_kind::folder) folders_.push_back(node);
    }
    // The image tool would store what the walk passed by: the list names each file instead.
    void passed_inside_unit(const walk_entry&, std::size_t unit) override {
        contents_.whole[unit] = false;
    }
    void folder_above(const walk_entry& entry) override {
        folders_.push_back(shared_folder(contents_, folders_.back(), last_name(entry.path)));
    }
    void folder_left(const walk_entry&) override { folders_.pop_back(); }
    void unit_done(std::size_t unit) override { contents_.unit_end[unit] = contents_.nodes.size(); }

    std::size_t add_own(const walk_entry& entry, std::size_t unit) {
        return add_unit_node(contents_, folders_.back(), entry, unit);
    }

    disc_contents& contents_;
    std::vector<std::size_t> folders_;
    bool skip_unreadable_;
};

void walk_source(disc_contents& contents, std::vector<SourceItem>& units, const std::string& value,
                 const command_line_values& values, std::size_t depth, unit_split* split,
                 unit_files* files) {
    const std::string folder = folder_path(decode_utf8(value)).native();
    const std::string name = resolved_folder_name(folder);
    if (files != nullptr) files->roots.push_back({units.size(), name});
    contents_visitor visitor(contents, units, source_node(contents, name), depth, split, files,
                             values.skip_unreadable);
    walk_with_progress(folder, readable_walk(values), visitor);
    visitor.walk_done();
}

[[noreturn]] void fail_listed(const command_line_values& values, std::size_t line,
                              const std::wstring& what) {
    fail_unit_list_line(decode_utf8(values.list), line, what);
}

// The shared folders of a listed path and the name of its own node.
std::size_t listed_parent(disc_contents& contents, const command_line_values& values,
                          const std::string& path, std::size_t line, std::string& name) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") fail_listed(values, line, L"a path list target cannot climb with \"..\"");
        if (!part.empty() && part != ".") names.push_back(part);
        start = end + 1;
    }
    if (names.empty()) fail_listed(values, line, L"the path gives no name for a path list");
    std::size_t parent = 0;
    for (std::size_t k = 0; k + 1 < names.size(); ++k) {
        parent = shared_folder(contents, parent, names[k]);
    }
    name = names.back();
    return parent;
}

// A listed unit that is a folder on disk: its names as the walk meets them.
class listed_visitor : public walk_visitor {
  public:
    listed_visitor(disc_contents& contents, std::size_t unit, std::size_t top, unit_files* files,
                   bool skip_unreadable)
        : contents_(contents),
          unit_(unit),
          folders_{top},
          files_(files),
          skip_unreadable_(skip_unreadable) {}
    void file(const walk_entry& entry) override {
        if (left_out_unreadable(contents_, entry, unit_, skip_unreadable_)) return;
        add_unit_node(contents_, folders_.back(), entry, unit_);
        if (files_ != nullptr) record_inside(*files_, unit_, entry);
    }
    bool enter(const walk_entry& entry) override {
        folders_.push_back(add_unit_node(contents_, folders_.back(), entry, unit_));
        return true;
    }
    void leave(const walk_entry&) override { folders_.pop_back(); }
    void other(const walk_entry&) override { contents_.whole[unit_] = false; }
    void passed_by(const walk_entry&) override { contents_.whole[unit_] = false; }

  private:
    disc_contents& contents_;
    std::size_t unit_;
    std::vector<std::size_t> folders_;
    unit_files* files_;
    bool skip_unreadable_;
};

void add_listed(disc_contents& contents, const command_line_values& values,
                std::vector<SourceItem>& units, SourceItem listed, std::size_t line,
                unit_files* files) {
    contents.places_may_clash = true;
    const std::size_t unit = units.size();
    disc_node node;
    std::string name;
    node.parent =
        static_cast<std::uint32_t>(listed_parent(contents, values, listed.path.str(), line, name));
    node.unit = static_cast<std::uint32_t>(unit);
    contents.unit_node.push_back(contents.nodes.size());
    contents.whole.push_back(true);
    struct stat info, own;
    const std::string path = listed.path.str();
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!exists && values.iso) {
        fail_run(L"Cannot size for an ISO image: " + readable_path(listed.path) + L": " +
                 decode_utf8(std::strerror(errno)));
    }
    node.is_link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    node.is_folder = exists && S_ISDIR(info.st_mode);
    node.size = exists && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (values.iso && exists && !node.is_folder && !S_ISREG(info.st_mode)) {
        fail_run(L"Cannot size for an ISO image: " + readable_path(listed.path) +
                 L": neither a regular file nor a folder");
    }
    if (exists && S_ISREG(info.st_mode)) {
        contents.linked.emplace_back(contents.nodes.size(),
                                     file_identity{static_cast<std::uint64_t>(info.st_dev),
                                                   static_cast<std::uint64_t>(info.st_ino)});
        contents.linked_candidate.push_back(node.is_link || info.st_nlink > 1);
        if (::access(path.c_str(), R_OK) != 0) contents.unreadable.push_back({path, unit, true});
    }
    add_node(contents, node, name);
    if (files != nullptr) {
        record_listed_unit(*files, exists && S_ISREG(info.st_mode) ? node.size : listed.size,
                           exists ? info.st_mtim.tv_sec : unknown_time, node.is_folder);
    }
    units.push_back(listed);
    if (node.is_folder) {
        listed_visitor visitor(contents, unit, contents.nodes.size() - 1, files,
                               values.skip_unreadable);
        walk_with_progress(units[unit].path.str(), readable_walk(values), visitor);
    }
    contents.unit_end.push_back(contents.nodes.size());
}

}  // namespace

disc_contents collect_disc_units(const command_line_values& values, std::vector<SourceItem>& units,
                                 unit_split* split, unit_files* files) {
    disc_contents contents;
    contents.nodes.emplace_back();
    contents.nodes[0].is_folder = true;
    for (std::size_t k = 0; k < values.folders.size(); ++k) {
        walk_source(contents, units, values.folders[k], values, depth_of_folder(values, k), split,
                    files);
    }
    for (const std::string& value : values.rfolders) {
        walk_source(contents, units, value, values, 0, nullptr, files);
    }
    contents.listed_start = units.size();
    if (files != nullptr) files->listed_start = units.size();
    if (!values.list.empty()) {
        std::vector<SourceItem> listed = read_unit_list(decode_utf8(values.list));
        for (std::size_t k = 0; k < listed.size(); ++k) {
            add_listed(contents, values, units, listed[k], k + 1, files);
        }
    }
    keep_linked(contents);
    return contents;
}
