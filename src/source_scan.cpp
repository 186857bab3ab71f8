// The folder scans and the folder total, as visitors of the folder walk.
#include "source_scan.hpp"

#include "text.hpp"

namespace fs = boost::filesystem;

namespace {

// Adds up the files at every depth the walk reaches. Folders add nothing themselves, and once the
// total is at its cap further files leave it there.
class total_visitor : public walk_visitor {
  public:
    void file(const walk_entry& entry) override { total = add_saturating(total, entry.size); }
    bool enter(const walk_entry&) override { return true; }
    void leave(const walk_entry&) override {}
    std::uint64_t total = 0;
};

// Turns each file met into a unit and lets folders pass without one, so an empty folder leaves no
// trace in the list.
class recursive_visitor : public walk_visitor {
  public:
    explicit recursive_visitor(std::vector<SourceItem>& units) : units_(units) {}
    void file(const walk_entry& entry) override {
        units_.push_back(SourceItem{entry.path, entry.size, entry.relative_start});
    }
    bool enter(const walk_entry&) override { return true; }
    void leave(const walk_entry&) override {}

  private:
    std::vector<SourceItem>& units_;
};

// Units at a depth: files above it and every entry at it; a folder at it collects its tree.
class folder_visitor : public walk_visitor {
  public:
    folder_visitor(std::vector<SourceItem>& units, std::size_t depth)
        : units_(units), depth_(depth) {}
    void file(const walk_entry& entry) override {
        // open_unit_ is the index of the folder unit being filled. no_unit is the largest
        // std::size_t, so this one comparison also tells that none is open.
        if (open_unit_ < units_.size()) {
            units_[open_unit_].size = add_saturating(units_[open_unit_].size, entry.size);
        } else {
            units_.push_back(SourceItem{entry.path, entry.size, entry.relative_start});
        }
    }
    bool enter(const walk_entry& entry) override {
        // Only a folder at the wanted depth opens a unit. With depth 2, "a" opens none, "a/b"
        // opens one, and the files of "a/b/c" are added to that one.
        if (open_unit_ == no_unit && entry.depth == depth_) {
            // Taken before the push_back, so it is the index of the unit appended next.
            open_unit_ = units_.size();
            // The size starts at 0 and grows as files are met, so it is final only when the walk
            // leaves the folder. An empty folder stays listed with 0 bytes.
            units_.push_back(SourceItem{entry.path, 0, entry.relative_start});
        }
        return true;
    }
    void leave(const walk_entry& entry) override {
        // Leaving a deeper folder must not close the unit, or the files met after it in the same
        // tree would become units of their own.
        if (entry.depth == depth_) open_unit_ = no_unit;
    }

  private:
    static constexpr std::size_t no_unit = static_cast<std::size_t>(-1);
    std::vector<SourceItem>& units_;
    std::size_t depth_;
    std::size_t open_unit_ = no_unit;
};

}  // namespace

fs::path folder_path(const std::wstring& text) {
    return fs::path(encode_utf8(text));
}

void add_folder(std::vector<SourceItem>& units, fs::path folder, const walk_options& options,
                std::size_t depth) {
    folder_visitor visitor(units, depth);
    walk_folder(folder.native(), options, visitor);
}

void add_recursive_folder(std::vector<SourceItem>& units, fs::path folder,
                          const walk_options& options) {
    recursive_visitor visitor(units);
    walk_folder(folder.native(), options, visitor);
}

std::uint64_t folder_size(fs::path folder, const walk_options& options) {
    total_visitor visitor;
    walk_folder(folder.native(), options, visitor);
    return visitor.total;
}

void add_folder(std::vector<SourceItem>& units, fs::path folder) {
    add_folder(units, std::move(folder), walk_options{}, 1);
}

void add_recursive_folder(std::vector<SourceItem>& units, fs::path folder) {
    add_recursive_folder(units, std::move(folder), walk_options{});
}

std::uint64_t folder_size(fs::path folder) {
    return folder_size(std::move(folder), walk_options{});
}
