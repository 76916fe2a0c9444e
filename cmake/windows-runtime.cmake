# The Windows build's run time: where the DLLs it loads are, and wine to run
# its tests. Included by the top-level CMakeLists.txt before any target.
if(NOT LOOPPLAYER_WINDOWS_SDK)
  message(FATAL_ERROR "The Windows build needs LOOPPLAYER_WINDOWS_SDK, the folder that "
                      "scripts/build-windows-sdk.sh prints (see cmake/mingw-w64-x86_64.cmake)")
endif()

# Windows 10 is the oldest Windows that Qt 6 runs on: its interfaces are there
# (re-check on a Qt major upgrade).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)

# The compiler's own runtime DLLs (C++ library, unwinder, threads).
set(LOOPPLAYER_WINDOWS_DLL_DIRS ${LOOPPLAYER_WINDOWS_SDK}/qt/bin ${LOOPPLAYER_WINDOWS_SDK}/mpv/bin)
set(LOOPPLAYER_WINDOWS_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE _dll OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_dll}" OR NOT EXISTS "${_dll}")
    message(FATAL_ERROR "${dll} of the compiler ${CMAKE_CXX_COMPILER} not found")
  endif()
  get_filename_component(_dll "${_dll}" REALPATH)
  get_filename_component(_dir "${_dll}" DIRECTORY)
  list(APPEND LOOPPLAYER_WINDOWS_RUNTIME_DLLS "${_dll}")
  list(APPEND LOOPPLAYER_WINDOWS_DLL_DIRS "${_dir}")
endforeach()
list(REMOVE_DUPLICATES LOOPPLAYER_WINDOWS_DLL_DIRS)

if(CMAKE_CROSSCOMPILING)
  # Test programs run under wine, with a prefix of this build's own.
  list(JOIN LOOPPLAYER_WINDOWS_DLL_DIRS ":" _dirs)
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tests/wine/run.sh ${CMAKE_BINARY_DIR}/wineprefix
                                    ${_dirs})
endif()
