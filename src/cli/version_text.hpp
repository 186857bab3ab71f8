// The text of --version: the version, what the build has, the licence.
#pragma once

#include <string>

// Lines ending in "\n": "trevisk X.Y.Z", then "built with: CUDA on|off, GLPK on|off, package
// trevisk|trevisk-cuda" (the Debian package this build makes), then the licence notice; a CUDA
// build adds that it holds NVIDIA's non-free runtime.
std::string version_text();
// "X.Y.Z" alone.
std::string version_number();
