// The text of --version: the version, what the build has, the licence.
#pragma once

#include <string>

// Lines ending in "\n": "trevisk X.Y.Z", then "built with: CUDA on|off, GLPK on|off", then the
// licence notice.
std::string version_text();
