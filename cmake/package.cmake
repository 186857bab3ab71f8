# The Debian package that `cpack -G DEB` makes from the install rules: trevisk, or trevisk-cuda
# when the build has CUDA. `TREVISK_BUILD_TARGET=package scripts/setup.sh DIR` builds it with
# Debian's build flags.
set(TREVISK_PACKAGE_MAINTAINER "${TREVISK_MAINTAINER}"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME ${TREVISK_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "${TREVISK_AUTHORS}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plan how to spread files over removable media of one size")
# Lines of the extended description stay below 80 characters, as Debian's tools ask.
set(CPACK_PACKAGE_DESCRIPTION
  "trevisk plans how to spread the files of some folders over CDs, DVDs or
Blu-ray discs of one size: it measures the files (or whole sub-folders that
must stay together), searches an order that needs the fewest media and leaves
the most space on the last one, and writes the layout medium by medium. It
can plan for ISO 9660 images and write a path list per disc for xorriso or
genisoimage, or write each disc's image itself with the checksums of its
files, and check a burned disc against them.")
set(CPACK_STRIP_FILES ON)
# cpack installs the one component by name, so its staging install writes
# install_manifest_trevisk.txt and leaves install_manifest.txt, which `uninstall` reads, to the
# user's last `cmake --install`.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};trevisk;/")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TREVISK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE trevisk)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(TREVISK_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TREVISK_HOMEPAGE}")
endif()
# The two builds install the same files, so each package replaces the other (Debian Policy 7.6.2).
if(TREVISK_HAVE_CUDA)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
.
This is the build with CUDA: the batch search runs on an NVIDIA GPU when
there is one. Its program carries NVIDIA's CUDA runtime, which is not free
software; the package trevisk is the build without CUDA.")
  # NVIDIA's runtime inside the program makes the package non-free, as Debian files such packages.
  set(CPACK_DEBIAN_PACKAGE_SECTION non-free/utils)
  set(CPACK_DEBIAN_PACKAGE_PROVIDES trevisk)
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS trevisk)
  set(CPACK_DEBIAN_PACKAGE_REPLACES trevisk)
else()
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_CONFLICTS trevisk-cuda)
  set(CPACK_DEBIAN_PACKAGE_REPLACES trevisk-cuda)
endif()
# dpkg-shlibdeps (from dpkg-dev) finds the shared libraries the binary needs: Boost, GLPK,
# nettle, libisofs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso, growisofs")
include(CPack)
