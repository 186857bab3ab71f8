# The Debian package that `cpack -G DEB` makes from the install rules.
set(TREVISK_PACKAGE_MAINTAINER "trevisk developers <trevisk@trevisk.example.org>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME trevisk)
set(CPACK_PACKAGE_VENDOR "trevisk developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "plan how to spread files over removable media of one size")
# Lines of the extended description stay below 80 characters, as Debian's tools ask.
set(CPACK_PACKAGE_DESCRIPTION
  "trevisk plans how to spread the files of some folders over CDs, DVDs or
Blu-ray discs of one size: it measures the files (or whole sub-folders that
must stay together), searches an order that needs the fewest media and leaves
the most space on the last one, and writes the layout medium by medium. It
can plan for ISO 9660 images and write a path list per disc for xorriso or
genisoimage.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TREVISK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) finds the shared libraries the binary needs: Boost, GLPK.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xorriso, growisofs")
include(CPack)
