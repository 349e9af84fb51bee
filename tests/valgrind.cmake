# One program under valgrind memcheck on one input:
#   cmake -DVALGRIND=... -DPROG=... -DINPUT=... -DOUTPUT=... [-DOPTIONS=...] -P valgrind.cmake
# Any memcheck error, a leak or a crash fails; the program's own status (a source that is no
# source may give 1) does not.
set(code 99)
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=${code} --leak-check=full
          --errors-for-leak-kinds=definite,indirect --track-origins=yes -q
          ${PROG} ${OPTIONS} -o ${OUTPUT} ${INPUT}
  RESULT_VARIABLE rc
  ERROR_VARIABLE err)
if(NOT rc MATCHES "^[0-4]$")
  message(FATAL_ERROR "${PROG} ${INPUT}: status ${rc}\n${err}")
endif()
string(REGEX MATCH "==[0-9]+==" report "${err}")
if(report)
  message(FATAL_ERROR "${PROG} ${INPUT}: memcheck reported\n${err}")
endif()
