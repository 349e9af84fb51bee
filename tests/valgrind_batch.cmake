# One program under valgrind memcheck on several inputs in one run, each linked into a fresh
# directory so that what it writes beside an input lands there:
#   cmake -DVALGRIND=... -DPROG=... -DWORK=dir "-DINPUTS=a;b;..." -P valgrind_batch.cmake
# Any memcheck error, a leak, a crash or a status other than 0 fails.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(args)
foreach(in ${INPUTS})
  get_filename_component(name ${in} NAME)
  file(CREATE_LINK ${in} ${WORK}/${name} SYMBOLIC)
  list(APPEND args ${WORK}/${name})
endforeach()
set(code 99)
execute_process(
  COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=${code} --leak-check=full
          --errors-for-leak-kinds=definite,indirect --track-origins=yes -q
          ${PROG} ${args}
  RESULT_VARIABLE rc
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROG}: status ${rc}\n${err}")
endif()
string(REGEX MATCH "==[0-9]+==" report "${err}")
if(report)
  message(FATAL_ERROR "${PROG}: memcheck reported\n${err}")
endif()
