# The exported functions, from include/sga_exports.txt (name, __stdcall
# argument bytes, events): the linker's version script, the Windows module
# definition and a plain list of the names, made at configure time in
# ${PROJECT_BINARY_DIR}/exports/. Sets SGA_EXPORT_NAMES (in the list's order).
set(SGA_EXPORTS_LIST ${PROJECT_SOURCE_DIR}/include/sga_exports.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SGA_EXPORTS_LIST})

file(STRINGS ${SGA_EXPORTS_LIST} sga_export_lines)
set(SGA_EXPORT_NAMES "")
set(sga_map_globals "")
set(sga_def_exports "")
foreach(line IN LISTS sga_export_lines)
  if(line MATCHES "^#" OR line MATCHES "^[ \t]*$")
    continue()
  endif()
  if(NOT line MATCHES "^(SGA_[A-Za-z0-9_]+)[ \t]+([0-9]+)[ \t]+([-0-9a-z,]+)$")
    message(FATAL_ERROR "${SGA_EXPORTS_LIST}: not NAME BYTES EVENTS: '${line}'")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(bytes ${CMAKE_MATCH_2})
  if(name IN_LIST SGA_EXPORT_NAMES)
    message(FATAL_ERROR "${SGA_EXPORTS_LIST}: ${name} is listed twice")
  endif()
  list(APPEND SGA_EXPORT_NAMES ${name})
  string(APPEND sga_map_globals "    ${name};\n")
  string(APPEND sga_def_exports "    ${name}@${bytes}\n")
endforeach()

set(SGA_EXPORTS_DIR ${PROJECT_BINARY_DIR}/exports)
# Everything but the listed functions stays local, the standard library's
# template instances (weak symbols of default visibility) too.
file(CONFIGURE OUTPUT ${SGA_EXPORTS_DIR}/sga.map CONTENT
"/* Made from include/sga_exports.txt: the whole interface of libsga.so. */
{
  global:
@sga_map_globals@  local:
    *;
};
" @ONLY)
# The names carry the argument size of __stdcall; the linker (--kill-at)
# exports them undecorated.
file(CONFIGURE OUTPUT ${SGA_EXPORTS_DIR}/sga.def CONTENT
"; Made from include/sga_exports.txt: the exports of sga.dll.
LIBRARY sga.dll
EXPORTS
@sga_def_exports@" @ONLY)
list(JOIN SGA_EXPORT_NAMES "\n" sga_names_text)
file(CONFIGURE OUTPUT ${SGA_EXPORTS_DIR}/names.txt CONTENT "@sga_names_text@\n" @ONLY)
