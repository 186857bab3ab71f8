// The images' stand-in for a build without libisofs: nothing is written, and the run says so
// before it plans (run_images.cpp).
#include "image/image_writer.hpp"

bool images_available() {
    return false;
}

std::uint64_t image_bytes(const image_tree&, image_failure& failure) {
    failure = {image_failure::kind::library, "", L"this build has no libisofs"};
    return 0;
}

std::vector<file_digest> write_image(const image_tree&, int, const image_progress&, std::uint64_t&,
                                     image_failure& failure, std::uint64_t) {
    failure = {image_failure::kind::library, "", L"this build has no libisofs"};
    return {};
}
