// One packing unit: a file, or a whole sub-folder, with its size in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A unit's path as the bytes the file system gave (UTF-8 in practice), viewed where they are
// kept: in a path_store (scan/path_store.hpp), or a literal. It owns nothing, so a million units
// cost no allocation each; a temporary string would leave it dangling, so none is taken.
class stored_path {
  public:
    constexpr stored_path() = default;
    template <std::size_t length>
    constexpr stored_path(const char (&literal)[length]) : bytes_(literal, length - 1) {}
    // bytes must outlive every copy of the path: a path_store's, or the program's own.
    constexpr explicit stored_path(std::string_view bytes) : bytes_(bytes) {}
    stored_path(std::string&&) = delete;

    constexpr operator std::string_view() const { return bytes_; }
    constexpr std::string_view view() const { return bytes_; }
    constexpr const char* data() const { return bytes_.data(); }
    constexpr std::size_t size() const { return bytes_.size(); }
    constexpr bool empty() const { return bytes_.empty(); }
    std::string str() const { return std::string(bytes_); }

  private:
    std::string_view bytes_;
};

inline bool operator==(const stored_path& a, std::string_view b) {
    return a.view() == b;
}
inline bool operator!=(const stored_path& a, std::string_view b) {
    return a.view() != b;
}

struct SourceItem {
    // The folder value as typed, then "/"-separated names below it; decoded only where it is
    // written out.
    stored_path path;
    std::uint64_t size = 0;
    // Where the part of path below the source folder it was found in begins (0 when unknown).
    std::size_t relative_start = 0;
};
