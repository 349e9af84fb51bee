# Disassembles an assembled page and assembles the listing again: the bytes must not change.
# OPTIONS are unplasm's: -b, as a page may hold SDC, which would otherwise end the listing
# there, and -v for a page with shifts of its own. PLASM_OPTIONS are plasm's: -u, with unplasm's
# -u, takes a UTF-8 page back through a UTF-8 listing.
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${UNPLASM} ${OPTIONS} -o ${WORK}/page.txt ${NPB} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "unplasm exited with ${rc}")
endif()
execute_process(COMMAND ${PLASM} ${PLASM_OPTIONS} -o ${WORK}/page.NPB ${WORK}/page.txt RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plasm exited with ${rc}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${NPB} ${WORK}/page.NPB RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${NPB} does not come back the same through ${WORK}/page.txt")
endif()
