# The version macros of include/sga.h must say what project() says: an
# application compiled against the header reads the same version as the
# packages and sgaConfigVersion.cmake carry.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/sga.h sga_version_lines REGEX "^#define SGA_VERSION_")
set(sga_header_version "")
foreach(part MAJOR MINOR PATCH STRING)
  set(sga_version_${part} "")
  foreach(line IN LISTS sga_version_lines)
    if(line MATCHES "^#define SGA_VERSION_${part} +\"?([0-9.]+)\"?")
      set(sga_version_${part} ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
set(sga_numbers "${sga_version_MAJOR}.${sga_version_MINOR}.${sga_version_PATCH}")
if(NOT sga_numbers STREQUAL PROJECT_VERSION OR NOT sga_version_STRING STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/sga.h says version ${sga_numbers} (string \"${sga_version_STRING}\"), "
                      "the project ${PROJECT_VERSION}: change both together")
endif()
