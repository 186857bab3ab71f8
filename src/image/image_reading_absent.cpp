// Reading an image without libisofs: the build cannot, and says so (run_images.cpp ends the run
// before this is reached).
#include "image/disc_reading.hpp"

disc_reading read_image(const std::string&, const wanted_sizes&) {
    disc_reading reading;
    reading.error = L"this build of trevisk has no libisofs";
    return reading;
}
