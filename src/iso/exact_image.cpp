// The larger of the two tools' exact images, as the layout's free space counts it.
#include "iso/exact_image.hpp"

#include "iso/iso_format.hpp"

namespace {

using iso_format::sector_bytes;

// A few calibration trees gave images one sector larger than the model (a name clash genisoimage
// resolves its own way, trees xorriso itself cannot write); the layout keeps that sector back
// so that it never promises space the disc does not have.
constexpr std::uint64_t margin_sectors = 1;

}  // namespace

std::uint64_t exact_image_bytes(const disc_tree& tree, bool utf8, bool level_3) {
    const tree_names names = name_tree(tree, utf8);
    std::uint64_t sectors = xorriso_image_sectors(tree, names, level_3);
    const std::optional<std::uint64_t> other = genisoimage_image_sectors(tree, names, level_3);
    if (other && *other > sectors) sectors = *other;
    return (sectors + margin_sectors) * sector_bytes;
}
