# Installation: the shared and static libraries, the public header, the mrxt
# command with its man pages and bash completion, a CMake package (find_package(mrxt) gives mrxt::mrxt and
# mrxt::mrxt_static), a pkg-config file and the change log.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(MRXT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mrxt)
set(MRXT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(mrxt_shared PROPERTIES EXPORT_NAME mrxt)
set_target_properties(mrxt_static PROPERTIES EXPORT_NAME mrxt_static)
# The library is C++ inside: a C program that links the static one needs the
# C++ runtime as well.
set_property(TARGET mrxt_static APPEND PROPERTY INTERFACE_LINK_LIBRARIES $<INSTALL_INTERFACE:stdc++>)

install(TARGETS mrxt_shared mrxt_static EXPORT mrxtTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/mrxt/mrxt.h ${PROJECT_BINARY_DIR}/include/mrxt/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mrxt)
if(TARGET mrxt_cli)
  install(TARGETS mrxt_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The man pages (mrxt(1) and one mrxt-COMMAND(1) per command) and the bash
  # completion are written by the command just built, from its own parser: a
  # new command gets both without a change here. The directory is made anew,
  # so that a command taken away leaves no page behind.
  set(MRXT_MAN_BUILD_DIR ${PROJECT_BINARY_DIR}/man/man1)
  set(MRXT_COMPLETION_FILE ${PROJECT_BINARY_DIR}/bash-completion/mrxt)
  add_custom_command(
    OUTPUT ${MRXT_MAN_BUILD_DIR}/mrxt.1 ${MRXT_COMPLETION_FILE}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MRXT_MAN_BUILD_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MRXT_MAN_BUILD_DIR} ${PROJECT_BINARY_DIR}/bash-completion
    COMMAND mrxt_cli --write-man-pages ${MRXT_MAN_BUILD_DIR} --write-bash-completion ${MRXT_COMPLETION_FILE}
    DEPENDS mrxt_cli
    COMMENT "Writing the man pages and the bash completion of mrxt"
    VERBATIM)
  add_custom_target(mrxt_documentation ALL DEPENDS ${MRXT_MAN_BUILD_DIR}/mrxt.1 ${MRXT_COMPLETION_FILE})
  install(DIRECTORY ${MRXT_MAN_BUILD_DIR}/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 FILES_MATCHING PATTERN "*.1")
  install(FILES ${MRXT_COMPLETION_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The changes of each release, the newest first, beside the library.
install(FILES ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT mrxtTargets NAMESPACE mrxt:: DESTINATION ${MRXT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mrxtConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/mrxtConfig.cmake
                              INSTALL_DESTINATION ${MRXT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mrxtConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mrxtConfig.cmake ${PROJECT_BINARY_DIR}/mrxtConfigVersion.cmake
        DESTINATION ${MRXT_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so that an install with
# `cmake --install --prefix DIR` anywhere stays usable.
file(RELATIVE_PATH MRXT_PC_TO_PREFIX /prefix/${MRXT_PKGCONFIG_DIR} /prefix)
string(REGEX REPLACE "/$" "" MRXT_PC_TO_PREFIX "${MRXT_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/mrxt.pc.in ${PROJECT_BINARY_DIR}/mrxt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/mrxt.pc DESTINATION ${MRXT_PKGCONFIG_DIR})
