# What the scripts that check plrender's output in other programs share.

# Runs a command; its standard output in out; any other status than 0 fails the check.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd}: status ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Chromium refuses to run as root with its sandbox: sandbox is what it needs then.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(sandbox)
if(uid STREQUAL "0")
  set(sandbox --no-sandbox)
endif()
