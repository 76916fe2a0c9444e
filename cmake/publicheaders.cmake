# loopplayer_public_headers(target header...): the headers of target's folder
# that whoever links it may include; the rest of the folder stays private.
# Each named header gets a forwarding header in the build tree
# (<build dir>/public/<name>), and only that folder is a public include
# directory; target itself sees its whole source folder. A public header may
# include the folder's private ones: its quoted includes are looked up beside
# it first.
function(loopplayer_public_headers target)
  set(public ${CMAKE_CURRENT_BINARY_DIR}/public)
  foreach(header IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${header})
      message(FATAL_ERROR "loopplayer_public_headers(${target}): no ${header} in ${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
    get_filename_component(name ${header} NAME)
    file(CONFIGURE OUTPUT ${public}/${name}
         CONTENT "#pragma once\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/${header}\"\n" @ONLY)
  endforeach()
  target_include_directories(${target} PUBLIC ${public} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# loopplayer_private_headers(target library...): target (a test of those
# libraries' insides) also sees each library's private headers.
function(loopplayer_private_headers target)
  foreach(library IN LISTS ARGN)
    get_target_property(dir ${library} SOURCE_DIR)
    target_include_directories(${target} PRIVATE ${dir})
  endforeach()
endfunction()
