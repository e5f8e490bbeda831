# Installation in three components, as the Debian packages split it:
#   runtime  libsga.so.1 (package libsga1)
#   dev      header, libsga.so link, sga.pc, CMake package, libsga(3), the
#            reference (package libsga-dev)
#   tools    sga and sga-sim with their manual pages (package sga-tools;
#            installed from tools/)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(sga PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/sga.h)
install(TARGETS sga EXPORT sgaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev)
install(EXPORT sgaTargets NAMESPACE sga:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sgaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/sgaConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sgaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sgaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/sgaConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga COMPONENT dev)

# sga.pc names the prefix relative to its own folder, so that an install to
# any --prefix (or a package unpacked anywhere) is found by the plain
# "pkg-config --cflags --libs sga".
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "sga.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
file(RELATIVE_PATH SGA_PC_PREFIX_FROM_PCDIR "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
set(SGA_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(SGA_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/sga.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sga.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sga.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

install(FILES ${PROJECT_SOURCE_DIR}/docs/man/libsga.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev COMPONENT dev)
foreach(component_package runtime:libsga1 dev:libsga-dev tools:sga-tools)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    RENAME copyright COMPONENT ${component})
endforeach()

# Debian packages: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME libsga)
set(CPACK_PACKAGE_VENDOR "libsga developers")
set(CPACK_PACKAGE_CONTACT "libsga developers <libsga@esign.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL runtime dev tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps finds libsga.so.1, which sga links, in the build folder;
# sga-tools depends on libsga1 as a component, and libsga1 gets a shlibs
# file for the applications packaged against it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsga1)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsga-dev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME sga-tools)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The first line of each is the package's synopsis (CPack adds no summary
# of its own while CPACK_PACKAGE_DESCRIPTION_SUMMARY is left at its default).
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Client library of the electronic-signature platform
libsga.so.1: 48 SGA_ functions, each a request to the platform's servers on a
worker thread, answered through a callback.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Client library of the electronic-signature platform (development files)
The header sga.h, the pkg-config file, the CMake package, the manual page
libsga(3) and the reference of every export.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Command-line client and local platform simulator for libsga
sga drives every export from a shell or a script; sga-sim plays the platform's
servers on one port, with HTTPS and faults on purpose.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
include(CPack)
