// The larger of the two tools' exact images, as the layout's free space counts it.
#include "iso/exact_image.hpp"

#include "base/side_by_side.hpp"
#include "iso/iso_format.hpp"

namespace {

using iso_format::sector_bytes;

// A few calibration trees gave images one sector larger than the model (a name clash genisoimage
// resolves its own way, trees xorriso itself cannot write); the layout keeps that sector back
// so that it never promises space the disc does not have.
constexpr std::uint64_t margin_sectors = 1;
// A tree of fewer entries has both images worked out on one thread: a thread costs more.
constexpr std::size_t two_models_entries = 4096;

}  // namespace

std::uint64_t exact_image_bytes(const disc_tree& tree, bool utf8, bool level_3) {
    const tree_names names = name_tree(tree, utf8);
    // The two tools' images side by side: they read the same tree and names.
    std::uint64_t sectors = 0;
    std::optional<std::uint64_t> other;
    run_side_by_side(2, tree.entries.size() >= two_models_entries ? 2 : 1, [&](std::size_t k) {
        if (k == 0) {
            sectors = xorriso_image_sectors(tree, names, level_3);
        } else {
            other = genisoimage_image_sectors(tree, names, level_3);
        }
    });
    if (other && *other > sectors) sectors = *other;
    return (sectors + margin_sectors) * sector_bytes;
}
