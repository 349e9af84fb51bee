# Renders one manual page with every groff warning enabled, for the default device and for
# a terminal; any message on standard error fails the test.
#   cmake -DGROFF=path -DMACROS=man -DPAGE=file.1 -P CheckMan.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT GROFF)
  message("SKIPPED: groff is not installed")
  return()
endif()
foreach(device "" "-Tutf8" "-Tascii")
  execute_process(COMMAND ${GROFF} -${MACROS} -ww -z ${device} ${PAGE}
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -${MACROS} -ww -z ${device} ${PAGE}: status ${rc}\n${err}")
  endif()
endforeach()
