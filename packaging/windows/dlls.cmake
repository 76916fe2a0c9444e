# Installs every DLL that the given programs and plugins load, found in the
# given folders (the SDK's and the compiler's), and those DLLs' own, into
# DESTINATION. Windows matches DLL names without regard to case, the build
# machine's file system does not: the names are compared in lower case.
# Those found nowhere are Windows' own; a name of ours found nowhere fails.
#   LOOPPLAYER_DLL_ROOTS       programs and plugins to start from
#   LOOPPLAYER_DLL_DIRS        folders to look in
#   LOOPPLAYER_OBJDUMP         the target's objdump
#   LOOPPLAYER_DLL_DESTINATION where they go
foreach(dir ${LOOPPLAYER_DLL_DIRS})
  file(GLOB _dlls "${dir}/*.dll")
  foreach(dll ${_dlls})
    get_filename_component(_name "${dll}" NAME)
    string(TOLOWER "${_name}" _name)
    if(NOT DEFINED _path_${_name})
      set(_path_${_name} "${dll}")
    endif()
  endforeach()
endforeach()

set(_queue ${LOOPPLAYER_DLL_ROOTS})
set(_seen)
set(_install)
while(_queue)
  list(POP_FRONT _queue _file)
  execute_process(COMMAND "${LOOPPLAYER_OBJDUMP}" -p "${_file}" OUTPUT_VARIABLE _out RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${LOOPPLAYER_OBJDUMP} cannot read ${_file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" _imports "${_out}")
  foreach(_import ${_imports})
    string(REGEX REPLACE "DLL Name: " "" _name "${_import}")
    string(STRIP "${_name}" _name)
    string(TOLOWER "${_name}" _name)
    list(FIND _seen "${_name}" _at)
    if(_at GREATER_EQUAL 0)
      continue()
    endif()
    list(APPEND _seen "${_name}")
    if(DEFINED _path_${_name})
      list(APPEND _install "${_path_${_name}}")
      list(APPEND _queue "${_path_${_name}}")
    elseif(_name MATCHES "^(lib|qt6|zlib)")
      message(FATAL_ERROR "${_name}, which ${_file} loads, is in none of ${LOOPPLAYER_DLL_DIRS}")
    endif()
  endforeach()
endwhile()
file(INSTALL ${_install} DESTINATION "${LOOPPLAYER_DLL_DESTINATION}")
