# Cross-building the Windows programs on Linux with MinGW-w64. The *posix*
# thread model is the one with std::thread. Libraries come from the MinGW
# sysroot and from the prefix scripts/cross-deps.sh fills, never from the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT ONDARIA_CROSS_PREFIX)
  get_filename_component(ONDARIA_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build/cross-deps" ABSOLUTE)
endif()
set(ONDARIA_CROSS_PREFIX "${ONDARIA_CROSS_PREFIX}" CACHE PATH "Where scripts/cross-deps.sh installed the Windows libraries")

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${ONDARIA_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the cross prefix's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${ONDARIA_CROSS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Lets gtest discovery and try_run execute the .exe files.
find_program(ONDARIA_WINE wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ONDARIA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ONDARIA_WINE})
endif()

# The platform files set the library suffixes after this file; this runs later.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-static.cmake)
