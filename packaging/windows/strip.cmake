# Strips the programs and DLLs of the installed layout, keeping their debug
# information beside the build for crash analysis:
#   cmake -DSTAGE=<layout> -DDEBUG=<folder> -DOBJCOPY=<the target's objcopy> -P strip.cmake
# DEBUG/<path>.debug holds what <path> had; the stripped file names it
# (.gnu_debuglink), so that a debugger given DEBUG finds it.
file(GLOB_RECURSE binaries RELATIVE "${STAGE}" "${STAGE}/*.exe" "${STAGE}/*.dll")
file(REMOVE_RECURSE "${DEBUG}")
foreach(f IN LISTS binaries)
  set(debug "${DEBUG}/${f}.debug")
  get_filename_component(dir "${debug}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  execute_process(COMMAND "${OBJCOPY}" --only-keep-debug "${STAGE}/${f}" "${debug}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} cannot keep the debug information of ${f}")
  endif()
  # A DLL keeps the symbols that relocations need.
  if(f MATCHES "\\.exe$")
    set(how --strip-all)
  else()
    set(how --strip-unneeded)
  endif()
  execute_process(COMMAND "${OBJCOPY}" ${how} "--add-gnu-debuglink=${debug}" "${STAGE}/${f}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJCOPY} cannot strip ${f}")
  endif()
endforeach()
