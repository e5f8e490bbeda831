# Installation: the shared library with its soname, the public header, a
# pkg-config file and a CMake package (find_package(sga) gives sga::sga).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(sga PROPERTIES PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/sga.h)
install(TARGETS sga EXPORT sgaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT sgaTargets NAMESPACE sga:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/sgaConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/sgaConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/sgaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sgaConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/sgaConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/sga)

configure_file(${CMAKE_CURRENT_LIST_DIR}/sga.pc.in ${CMAKE_CURRENT_BINARY_DIR}/sga.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/sga.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
