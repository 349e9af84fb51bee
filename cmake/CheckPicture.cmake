# A committed picture is what plrender draws of its page now, within a small difference.
#   cmake -DPLRENDER=path -DPNGDIFF=path -DPAGE=file -DPICTURE=file.png -DWORK=dir -DLIMIT=levels
#         -DREGENERATE=text -P CheckPicture.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PLRENDER} -o ${WORK}/now.png ${PAGE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plrender ${PAGE}: status ${rc}\n${err}")
endif()
execute_process(COMMAND ${PNGDIFF} ${PICTURE} ${WORK}/now.png ${LIMIT} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PICTURE} is no longer what plrender draws of ${PAGE}:\n${out}${err}"
                      "When the new picture is right, make it again with\n  ${REGENERATE}")
endif()
message("${out}")
