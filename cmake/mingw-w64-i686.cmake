# Cross build for 32-bit Windows with Debian's mingw-w64 (posix thread model,
# which has std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(SGA_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${SGA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SGA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${SGA_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${SGA_MINGW_TRIPLE}-ar)
set(CMAKE_RANLIB ${SGA_MINGW_TRIPLE}-ranlib)
set(CMAKE_DLLTOOL ${SGA_MINGW_TRIPLE}-dlltool)

# Libraries and headers come from the cross prefix only, never from the
# Linux system; programs (cmake helpers) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SGA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under 32-bit Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# The third parties cross-built by scripts/build-windows live in their own
# prefix, which is searched like the cross root.
if(SGA_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${SGA_WINDOWS_PREFIX})
endif()
