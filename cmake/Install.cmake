# Installation in three components, as the Debian packages split it (each
# also with its doc folder and copyright; the packages add their Debian
# changelog and lintian override):
#   runtime  libsga.so.1 (package libsga1)
#   dev      header, libsga.so link, sga.pc, CMake package, libsga(3), the
#            reference, the examples with their helpers and the upstream
#            changelog (package libsga-dev)
#   tools    sga and sga-sim with their manual pages and the simulator's
#            guide (package sga-tools; installed from tools/)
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

# sga.pc names the prefix it is installed to, written when it is installed
# (cmake --install --prefix P, or the packages' /usr), so its paths are plain
# absolute ones such as /usr/include. A tree copied elsewhere is used with
# pkg-config --define-variable=prefix=NEW. Each install writes it in a folder
# of its own, so that installs from one build folder to two prefixes at once
# do not mix.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "sga.pc needs CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
set(SGA_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(SGA_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
set(SGA_PC_PREFIX "@SGA_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/sga.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sga.pc.template @ONLY)
install(CODE "
  file(READ \"${CMAKE_CURRENT_BINARY_DIR}/sga.pc.template\" sga_pc)
  string(REPLACE \"@SGA_PC_PREFIX@\" \"\${CMAKE_INSTALL_PREFIX}\" sga_pc \"\${sga_pc}\")
  string(RANDOM LENGTH 12 sga_pc_unique)
  set(sga_pc_work \"${CMAKE_CURRENT_BINARY_DIR}/pc/\${sga_pc_unique}\")
  file(WRITE \"\${sga_pc_work}/sga.pc\" \"\${sga_pc}\")
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\" TYPE FILE FILES \"\${sga_pc_work}/sga.pc\")
  file(REMOVE_RECURSE \"\${sga_pc_work}\")" COMPONENT dev)

# Manual pages and changelogs are installed compressed (gzip -9n: no name or
# time stamp inside, so the same input gives the same bytes).
find_program(SGA_GZIP gzip REQUIRED)
function(sga_compressed_doc source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${SGA_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  get_filename_component(name ${output} NAME)
  string(MAKE_C_IDENTIFIER "sga_doc_${name}" target)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
# A manual page of docs/man, e.g. sga_install_manual(sga.1 tools), made at
# install time for the prefix (cmake/ManualPage.cmake).
function(sga_install_manual page component)
  string(REGEX MATCH "[0-9]+$" section ${page})
  install(CODE "
    set(SGA_PAGE_IN \"${PROJECT_SOURCE_DIR}/docs/man/${page}\")
    set(SGA_PAGE_DESTINATION \"${CMAKE_INSTALL_MANDIR}/man${section}\")
    set(SGA_PAGE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    set(SGA_PAGE_GZIP \"${SGA_GZIP}\")
    set(SGA_PAGE_WORK \"${PROJECT_BINARY_DIR}/man\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/ManualPage.cmake\")" COMPONENT ${component})
endfunction()
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man ${PROJECT_BINARY_DIR}/debian)

sga_install_manual(libsga.3 dev)
install(FILES ${PROJECT_SOURCE_DIR}/docs/reference.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev COMPONENT dev)
# The examples of C and C++ with the helpers that the reference's examples
# include (sga_example.h) and the CMake project that builds them.
install(FILES ${PROJECT_SOURCE_DIR}/examples/sga_example.h ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev/examples COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/c/account_info.c
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev/examples/c COMPONENT dev)
install(FILES ${PROJECT_SOURCE_DIR}/examples/cpp/account_info.cpp
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev/examples/cpp COMPONENT dev)
# The upstream changelog under the name Debian's doc folders give it.
sga_compressed_doc(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libsga-dev COMPONENT dev)

# Every package's doc folder: the machine-readable copyright; the packages
# also get the Debian changelog, made from CHANGELOG.md (Debian revision 1 of
# each version), and one lintian override each, which cmake/debian/pre_build.cmake
# adds to the packages' trees only: a plain install carries neither.
set(SGA_DEBIAN_REVISION 1)
set(SGA_MAINTAINER "libsga developers <libsga@esign.example>")
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUT=${PROJECT_BINARY_DIR}/debian/changelog.Debian
          -DSOURCE=libsga -DREVISION=${SGA_DEBIAN_REVISION} -DMAINTAINER=${SGA_MAINTAINER}
          -P ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.cmake VERBATIM)
sga_compressed_doc(${PROJECT_BINARY_DIR}/debian/changelog.Debian ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
set(SGA_DEBIAN_PACKAGES runtime:libsga1 dev:libsga-dev)
set(SGA_INSTALL_COMPONENTS runtime dev)
if(SGA_BUILD_TOOLS AND NOT SGA_CONCURRENCY_TESTS_ONLY)
  list(APPEND SGA_DEBIAN_PACKAGES tools:sga-tools)
  list(APPEND SGA_INSTALL_COMPONENTS tools)
endif()
foreach(component_package IN LISTS SGA_DEBIAN_PACKAGES)
  string(REPLACE ":" ";" pair ${component_package})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
    COMPONENT ${component})
  # The one lintian override, with its reason (README, "Debian packages"):
  # the packages are the project's own, not uploaded to Debian, so the first
  # changelog entry has no ITP bug to close.
  file(WRITE ${PROJECT_BINARY_DIR}/debian/overrides/${package}
    "# Not uploaded to Debian: no ITP bug exists for the first entry to close.\n"
    "${package}: initial-upload-closes-no-bugs\n")
endforeach()

# Debian packages: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME libsga)
set(CPACK_PACKAGE_VENDOR "libsga developers")
set(CPACK_PACKAGE_CONTACT "libsga developers <libsga@esign.example>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL ${SGA_INSTALL_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SGA_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE libsga)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Stripped programs and library; their debug information goes to the
# -dbgsym packages (.ddeb), found by build id.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# dpkg-shlibdeps finds libsga.so.1, which sga links, in the build folder;
# sga-tools depends on libsga1 as a component, and libsga1 gets a shlibs
# file for the applications packaged against it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libsga1)
# The library's symbols file (every export since 1.0.0, from
# include/sga_exports.txt) and the ldconfig trigger. CPack writes maintainer
# scripts that call ldconfig for a library in /usr/lib; the trigger does that
# job, so cmake/debian/post_build.cmake takes those scripts out again.
set(sga_exports ${SGA_EXPORT_NAMES})
list(SORT sga_exports)
set(sga_symbols "libsga.so.${PROJECT_VERSION_MAJOR} libsga1 #MINVER#\n* Build-Depends-Package: libsga-dev\n")
foreach(symbol IN LISTS sga_exports)
  string(APPEND sga_symbols " ${symbol}@Base 1.0.0\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/debian/symbols "${sga_symbols}")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/symbols
    ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/pre_build.cmake)
set(CPACK_SGA_DEBIAN_PACKAGES ${SGA_DEBIAN_PACKAGES})
set(CPACK_SGA_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
set(CPACK_SGA_DATADIR ${CMAKE_INSTALL_DATADIR})
# The library's package without maintainer scripts, and the -dbgsym packages
# as lintian wants them (cmake/debian/post_build.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/post_build.cmake)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsga-dev)
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME sga-tools)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
# The first line of each is the package's synopsis (CPack adds no summary
# of its own while CPACK_PACKAGE_DESCRIPTION_SUMMARY is left at its default).
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Client library of the electronic-signature platform
libsga.so.1: 48 SGA_ functions. Each request to the platform's servers returns
at once and runs on the library's one event loop; its outcome reaches the
application's callback on one of the library's delivery threads.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "Client library of the electronic-signature platform (development files)
The header sga.h, the pkg-config file, the CMake package, the manual page
libsga(3), the reference of every export and its examples, with the helpers
they include (sga_example.h).")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Command-line client and local platform simulator for libsga
sga drives every export from a shell or a script; sga-sim plays the platform's
servers on one port, with HTTPS and faults on purpose.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
include(CPack)
