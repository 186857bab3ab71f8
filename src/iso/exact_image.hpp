// Exact image sizes of one medium's disc tree as xorriso and genisoimage build it from the path
// list with `-graft-points -J -R` (and -iso-level 3 when a file has 4 GiB or more).
#pragma once

#include <cstdint>
#include <optional>

#include "iso/exact_tree.hpp"

// Whether some file needs several extents (4 GiB or more): the image is built at level 3.
bool needs_level_3(const disc_tree& tree);

// The sectors `xorriso -as mkisofs -print-size` reports for the tree; utf8 as names_in_utf8().
std::uint64_t xorriso_image_sectors(const disc_tree& tree, bool utf8);
// The same built with -iso-level 3 when level_3, needed or not.
std::uint64_t xorriso_image_sectors(const disc_tree& tree, bool utf8, bool level_3);
// The sectors `genisoimage -print-size` reports, or none when genisoimage refuses the list (a
// file of 4 GiB or more, a line whose target has more than eight names or a name ending in a
// backslash, which it misreads, two names of one folder the same in Joliet).
std::optional<std::uint64_t> genisoimage_image_sectors(const disc_tree& tree, bool utf8,
                                                       bool level_3 = false);

// The same two figures from the tree's names (name_tree), made once for both.
std::uint64_t xorriso_image_sectors(const disc_tree& tree, const tree_names& names, bool level_3);
std::optional<std::uint64_t> genisoimage_image_sectors(const disc_tree& tree,
                                                       const tree_names& names, bool level_3);

// The bytes of the larger of the two images (xorriso's alone when genisoimage refuses), both
// built at level 3 when level_3.
std::uint64_t exact_image_bytes(const disc_tree& tree, bool utf8, bool level_3);
