# Assembles the example of every keyword row of the language reference, each as a source of
# its own, and compares the bytes with those the row shows.
#   cmake -DPLASM=path -DDOC=docs/language.md -DWORK=dir -P CheckDocExamples.cmake
#
# A row reads | `KEYWORD` | 0xCODE | operands | `example` | `bytes` |
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/DocRows.cmake)
file(MAKE_DIRECTORY ${WORK})
set(failures)
set(checked 0)
foreach(line IN LISTS doclines)
  if(NOT line MATCHES "^\\| `([A-Z0-9]+)` \\| 0x[0-9a-fA-F]+ \\|.*\\| `([^`]*)` \\| `([0-9a-f ]*)` \\|$")
    list(APPEND failures "row without example and bytes: ${line}")
    continue()
  endif()
  set(kw ${CMAKE_MATCH_1})
  set(example "${CMAKE_MATCH_2}")
  string(REPLACE " " "" want "${CMAKE_MATCH_3}")
  file(WRITE ${WORK}/${kw}.src "${example}\n")
  execute_process(COMMAND ${PLASM} -s ${kw}.src WORKING_DIRECTORY ${WORK}
                  OUTPUT_FILE ${WORK}/${kw}.npb ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(READ ${WORK}/${kw}.npb got HEX)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${kw}: `${example}` ends with status ${rc}: ${err}")
  elseif(NOT got STREQUAL want)
    list(APPEND failures "${kw}: `${example}` gives ${got}, the reference shows ${want}")
  endif()
  math(EXPR checked "${checked} + 1")
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message("${checked} examples assemble as shown")
