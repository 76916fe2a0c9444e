# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread and the libraries that need pthreads).
#
# LOOPPLAYER_WINDOWS_SDK (cache variable or environment) names the folder that
# scripts/build-windows-sdk.sh filled: Qt, libmpv and GoogleTest for Windows.
# The folder's libraries and this toolchain's own are searched; the build
# machine's never are.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_SYSTEM_VERSION 10.0)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

if(NOT LOOPPLAYER_WINDOWS_SDK AND DEFINED ENV{LOOPPLAYER_WINDOWS_SDK})
  set(LOOPPLAYER_WINDOWS_SDK "$ENV{LOOPPLAYER_WINDOWS_SDK}")
endif()
# Passed on to try_compile projects, which read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LOOPPLAYER_WINDOWS_SDK)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
if(LOOPPLAYER_WINDOWS_SDK)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${LOOPPLAYER_WINDOWS_SDK}/qt ${LOOPPLAYER_WINDOWS_SDK}/mpv
       ${LOOPPLAYER_WINDOWS_SDK}/gtest)
  # pkg-config sees the Windows libraries only.
  set(ENV{PKG_CONFIG_LIBDIR} "${LOOPPLAYER_WINDOWS_SDK}/mpv/lib/pkgconfig:/usr/${_triple}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
