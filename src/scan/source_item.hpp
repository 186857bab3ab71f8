// One packing unit: a file, or a whole sub-folder, with its size in bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A unit's path as the bytes the file system gave (UTF-8 in practice), viewed where they are
// kept: in a path_store (scan/path_store.hpp), or a literal; and where the part below the source
// folder it was found in begins. It owns nothing, so a million units cost no allocation each; a
// temporary string would leave it dangling, so none is taken.
class stored_path {
  public:
    constexpr stored_path() = default;
    template <std::size_t length>
    constexpr stored_path(const char (&literal)[length]) : data_(literal), size_(length - 1) {}
    // bytes must outlive every copy of the path: a path_store's, or the program's own.
    constexpr explicit stored_path(std::string_view bytes, std::size_t relative_start = 0)
        : data_(bytes.data()),
          size_(static_cast<std::uint32_t>(bytes.size())),
          relative_start_(static_cast<std::uint32_t>(relative_start)) {}
    stored_path(std::string&&) = delete;

    constexpr operator std::string_view() const { return view(); }
    constexpr std::string_view view() const { return {data_, size_}; }
    constexpr const char* data() const { return data_; }
    constexpr std::size_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    std::string str() const { return std::string(view()); }
    // Where the part below the source folder begins (0 when unknown).
    constexpr std::size_t relative_start() const { return relative_start_; }

  private:
    // 32-bit lengths keep the record at 24 bytes; no path the system can open comes near 4 GiB.
    const char* data_ = "";
    std::uint32_t size_ = 0;
    std::uint32_t relative_start_ = 0;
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
};
