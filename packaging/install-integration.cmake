# Runs at install time, so that the launcher symlink and the unit's ExecStart
# follow the prefix then in effect (cpack and cmake --install --prefix set it
# after configuring). Needs LOOPPLAYER_APP_DIR, LOOPPLAYER_PACKAGING_DIR and
# LOOPPLAYER_INSTALL_BINDIR from the install(CODE) before it.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(LOOPPLAYER_BIN_DIR "${CMAKE_INSTALL_PREFIX}/${LOOPPLAYER_INSTALL_BINDIR}")

# Makes dir and its missing parents with an installed folder's rights,
# whatever the umask; folders already there keep theirs.
function(make_installed_dir dir)
  if(NOT IS_DIRECTORY "${dir}")
    get_filename_component(parent "${dir}" DIRECTORY)
    make_installed_dir("${parent}")
    file(MAKE_DIRECTORY "${dir}")
    file(CHMOD "${dir}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endif()
endfunction()

set(link "${prefix}/${LOOPPLAYER_INSTALL_BINDIR}/loopplayer")
message(STATUS "Installing: ${link} -> ${LOOPPLAYER_APP_DIR}/loopplayer")
make_installed_dir("${prefix}/${LOOPPLAYER_INSTALL_BINDIR}")
file(CREATE_LINK "${LOOPPLAYER_APP_DIR}/loopplayer" "${link}" SYMBOLIC)

set(unit "${prefix}/lib/systemd/user/loopplayer.service")
message(STATUS "Installing: ${unit}")
make_installed_dir("${prefix}/lib/systemd/user")
# Fixed rights: configure_file would copy the template's, which follow the
# umask of whoever checked the tree out.
configure_file("${LOOPPLAYER_PACKAGING_DIR}/loopplayer.service.in" "${unit}" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${link}" "${unit}")
