// The --version text from the build's generated configuration.
#include "cli/version_text.hpp"

#include "build_config.hpp"

std::string version_text() {
    // The CUDA build's program also holds NVIDIA's runtime, which the GPL's notice does not cover.
    const std::string cuda_note =
        std::string(built_with_cuda) == "on"
            ? "This build also holds NVIDIA's CUDA runtime, which is not free software.\n"
            : "";
    return std::string("trevisk ") + trevisk_version + "\n" + "built with: CUDA " +
           built_with_cuda + ", GLPK " + built_with_glpk + ", libisofs " + built_with_libisofs +
           ", package " + package_name + "\n" +
           "License GPL-3.0-or-later: GNU GPL version 3 or later "
           "<https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n" +
           cuda_note;
}

std::string version_number() {
    return trevisk_version;
}
