# The Windows build's tests beyond the unit tests (which run under wine like
# these): the installer and the program it installs, on a private X server.

# The toolkit's own button in a given face, drawn by the Windows toolkit: a
# reference for the settings window's text.
add_executable(render_button ${CMAKE_CURRENT_SOURCE_DIR}/screen/render_button.cpp)
target_link_libraries(render_button PRIVATE Qt6::Widgets)

# Needs the installer: cmake --build <build> --target installer.
list(JOIN LOOPPLAYER_WINDOWS_DLL_DIRS ":" _dll_dirs)
# Twice, as the Linux screen tests (LOOPPLAYER_FAKE_GPU): Mesa is the
# host's, under wine's OpenGL.
foreach(variant "" _fakegpu)
  add_test(NAME windows_screen_test${variant}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine/windows_screen_test.sh
                   ${CMAKE_BINARY_DIR}/loopplayer-${PROJECT_VERSION}-setup.exe $<TARGET_FILE:render_button> ${_dll_dirs})
  set_tests_properties(windows_screen_test${variant} PROPERTIES TIMEOUT 300)
endforeach()
set_tests_properties(windows_screen_test_fakegpu PROPERTIES ENVIRONMENT "${LOOPPLAYER_FAKE_GPU}")

# A drive letter whose share stops answering: wine's drive mapped to a FUSE
# mirror that stalls (the host's, built by the test from its source).
add_test(NAME windows_stalledshare_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine/stalledshare_test.sh $<TARGET_FILE:loopplayer> ${_dll_dirs}
                 ${CMAKE_CURRENT_SOURCE_DIR}/screen/hangingfs.cpp)
set_tests_properties(windows_stalledshare_test PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)

# The Windows desktop controls on the system's own calls.
loopplayer_test(desktop_win_test QT LIBS loopplayer_desktop SOURCES desktop_win_test.cpp)

# What a distributor ships beside the installer: its sources (made by
# scripts/build-windows.sh after the installer), and the signing of its
# programs.
add_test(NAME windows_sources_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine/sources_test.sh
                 ${CMAKE_BINARY_DIR}/loopplayer-${PROJECT_VERSION}-sources.tar ${CMAKE_BINARY_DIR}/installer/stage
                 ${LOOPPLAYER_WINDOWS_SDK} ${PROJECT_SOURCE_DIR})
add_test(NAME windows_signing_test
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/wine/signing_test.sh ${PROJECT_SOURCE_DIR}/scripts/build-windows-sign.sh
                 $<TARGET_FILE:loopplayer>)
