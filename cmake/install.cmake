# What `cmake --install` puts where: the tool, its manual page, bash completion and documents; and
# the `uninstall` target that removes what the last install wrote.
include(GNUInstallDirs)

# One named component: a test can install with a manifest of its own
# (install_manifest_trevisk.txt) and leave the user's install_manifest.txt alone.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME trevisk)
# Debian keeps a package's documents, its copyright file first, under the package's own name.
set(trevisk_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${TREVISK_PACKAGE_NAME})

install(TARGETS trevisk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack, `cmake --install --strip`) also drops the sections dh_strip drops.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/trevisk\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()

# Manual pages and the changelog are installed compressed, as Debian's policy asks; -n keeps the
# archive free of time stamps so a rebuild gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
# The changelog's heading takes the version from project(), like everything else.
configure_file(doc/changelog.in ${PROJECT_BINARY_DIR}/install/changelog @ONLY)
set(compressed_docs)
foreach(source ${PROJECT_SOURCE_DIR}/doc/trevisk.1 ${PROJECT_BINARY_DIR}/install/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${PROJECT_BINARY_DIR}/install/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${target}
    DEPENDS ${source} VERBATIM)
  list(APPEND compressed_docs ${target})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
# Building the tool alone (scripts/run_example.sh) must leave everything install needs.
add_dependencies(trevisk compressed_docs)

# The copyright file and README.Debian name the package this build makes; the CUDA package's
# copyright file adds NVIDIA's runtime (cmake/cuda_copyright.cmake).
set(TREVISK_CUDA_COPYRIGHT "")
if(TREVISK_HAVE_CUDA)
  include(${CMAKE_CURRENT_LIST_DIR}/cuda_copyright.cmake)
  set(TREVISK_PACKAGE_KIND "It is the build with CUDA: the batch search runs on an NVIDIA GPU
when the machine has one and its driver, and on the CPU otherwise. Its program
carries NVIDIA's CUDA runtime, which is not free software: see the copyright
file beside this one before you pass the package on.")
else()
  set(TREVISK_PACKAGE_KIND "It is the build without CUDA: the batch search runs on the CPU,
where it is exact, and the package holds free software only.")
endif()
configure_file(doc/copyright.in ${PROJECT_BINARY_DIR}/install/copyright @ONLY)
configure_file(doc/README.Debian.in ${PROJECT_BINARY_DIR}/install/README.Debian @ONLY)

install(FILES ${PROJECT_BINARY_DIR}/install/trevisk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/trevisk.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME trevisk)
install(FILES README.md ${PROJECT_BINARY_DIR}/install/README.Debian
  ${PROJECT_BINARY_DIR}/install/copyright ${PROJECT_BINARY_DIR}/install/changelog.gz
  DESTINATION ${trevisk_doc_dir})

# `cmake --build BUILD --target uninstall` removes every file the last `cmake --install` of this
# build folder wrote, as its install_manifest.txt lists them.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
    -D DOC_DIR=${trevisk_doc_dir} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  VERBATIM)
