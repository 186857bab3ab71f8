# What `cmake --install` puts where: the tool, its manual page, bash completion and documents.
include(GNUInstallDirs)

install(TARGETS trevisk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the changelog are installed compressed, as Debian's policy asks; -n keeps the
# archive free of time stamps so a rebuild gives the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_docs)
foreach(source doc/trevisk.1 doc/changelog)
  get_filename_component(name ${source} NAME)
  set(target ${PROJECT_BINARY_DIR}/install/${name}.gz)
  add_custom_command(OUTPUT ${target}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/install
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${target}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed_docs ${target})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
# Building the tool alone (scripts/run_example.sh) must leave everything install needs.
add_dependencies(trevisk compressed_docs)

install(FILES ${PROJECT_BINARY_DIR}/install/trevisk.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES completion/trevisk.bash
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME trevisk)
install(FILES README.md doc/copyright ${PROJECT_BINARY_DIR}/install/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
