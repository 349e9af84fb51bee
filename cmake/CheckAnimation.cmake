# A committed animation is what plrender plays of its page now, byte for byte: the frames
# and their times are all drawn by the same code from the same fonts.
#   cmake -DPLRENDER=path -DPAGE=file -DANIMATION=file.gif -DWORK=dir -DREGENERATE=text
#         -P CheckAnimation.cmake
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY ${WORK})
get_filename_component(ext ${ANIMATION} EXT)
execute_process(COMMAND ${PLRENDER} -q -a -o ${WORK}/now${ext} ${PAGE} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plrender -a ${PAGE}: status ${rc}\n${err}")
endif()
file(SHA256 ${ANIMATION} was)
file(SHA256 ${WORK}/now${ext} now)
if(NOT was STREQUAL now)
  message(FATAL_ERROR "${ANIMATION} is no longer what plrender plays of ${PAGE} (${WORK}/now${ext}).\n"
                      "When the new animation is right, make it again with\n  ${REGENERATE}")
endif()
