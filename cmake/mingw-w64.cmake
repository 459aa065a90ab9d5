# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads,
# so std::thread and std::mutex work). The dependencies live in one prefix,
# MENGINE_WIN_PREFIX (tools/build_windows_deps.sh fills it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_HOST}-windres)

if(NOT MENGINE_WIN_PREFIX)
  if(DEFINED ENV{MENGINE_WIN_PREFIX})
    set(MENGINE_WIN_PREFIX $ENV{MENGINE_WIN_PREFIX})
  else()
    set(MENGINE_WIN_PREFIX $ENV{HOME}/.cache/mengine-win64)
  endif()
endif()
set(MENGINE_WIN_PREFIX ${MENGINE_WIN_PREFIX} CACHE PATH "Where the Windows dependencies are installed")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_HOST} ${MENGINE_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${MENGINE_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only into the prefix, never at the build machine's own
# libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${MENGINE_WIN_PREFIX}/lib/pkgconfig:${MENGINE_WIN_PREFIX}/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)
