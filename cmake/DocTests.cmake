# Tests that keep the documentation true to the programs.

find_program(NAPLPS_GROFF groff)
if(NOT NAPLPS_GROFF)
  set(NAPLPS_GROFF "")
endif()
set(naplps_doc_pages plasm/plasm.1 unplasm/unplasm.1 plrender/plrender.1)
foreach(page ${naplps_doc_pages})
  get_filename_component(name ${page} NAME_WE)
  add_test(NAME doc.man.${name}
           COMMAND ${CMAKE_COMMAND} -DGROFF=${NAPLPS_GROFF} -DMACROS=man
                   -DPAGE=${PROJECT_SOURCE_DIR}/${page} -P ${CMAKE_CURRENT_LIST_DIR}/CheckMan.cmake)
  set_tests_properties(doc.man.${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:")
endforeach()

# The keyword table lives in the assembler's dispatcher; the reference must list all of it.
add_test(NAME doc.keywords
         COMMAND ${CMAKE_COMMAND} -DTABLE=${PROJECT_SOURCE_DIR}/plasm/conv.cc
                 -DDOC=${PROJECT_SOURCE_DIR}/docs/language.md
                 -P ${CMAKE_CURRENT_LIST_DIR}/CheckKeywords.cmake)

if(TARGET plasm)
  add_test(NAME doc.examples
           COMMAND ${CMAKE_COMMAND} -DPLASM=$<TARGET_FILE:plasm>
                   -DDOC=${PROJECT_SOURCE_DIR}/docs/language.md
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/doc-examples
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckDocExamples.cmake)
  # -8, -? and -u work but the usage text does not list them.
  add_test(NAME doc.options.plasm
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:plasm> -DHELP=-h "-DEXTRA=-8;-?;-u"
                   -DPAGE=${PROJECT_SOURCE_DIR}/plasm/plasm.1
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckManOptions.cmake)
endif()
if(TARGET unplasm)
  # -u works but the usage text does not list it.
  add_test(NAME doc.options.unplasm
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:unplasm> -DHELP=-? "-DEXTRA=-?;-u"
                   -DPAGE=${PROJECT_SOURCE_DIR}/unplasm/unplasm.1
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckManOptions.cmake)
endif()

if(TARGET plrender)
  # --help on the standard output; -h and -? write the same text to the standard error.
  add_test(NAME doc.options.plrender
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:plrender> -DHELP=--help "-DEXTRA=-?"
                   -DPAGE=${PROJECT_SOURCE_DIR}/plrender/plrender.1
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckManOptions.cmake)
endif()

find_program(NAPLPS_BASH bash)
if(NAPLPS_BASH)
  add_test(NAME doc.completion
           COMMAND ${NAPLPS_BASH} ${CMAKE_CURRENT_LIST_DIR}/check-completion.sh
                   ${PROJECT_SOURCE_DIR}/completion)
endif()

# The folders include one another only downwards.
add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

# The README shows the drawing example's picture; it must be what plrender draws of it.
if(TARGET plrender AND TARGET pngdiff AND TARGET plasm)
  add_test(NAME doc.picture
           COMMAND ${CMAKE_COMMAND} -DPLRENDER=$<TARGET_FILE:plrender> -DPNGDIFF=$<TARGET_FILE:pngdiff>
                   -DPAGE=${PROJECT_BINARY_DIR}/examples/drawing.NPB
                   -DPICTURE=${PROJECT_SOURCE_DIR}/docs/drawing.png -DWORK=${CMAKE_CURRENT_BINARY_DIR}/doc-picture
                   -DLIMIT=1
                   "-DREGENERATE=cmake --workflow --preset release && build/release/plrender/plrender -o docs/drawing.png build/release/examples/drawing.NPB"
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckPicture.cmake)
endif()

# The README plays the example that plays; it must be what plrender makes of it.
if(TARGET plrender AND TARGET plasm)
  add_test(NAME doc.animation
           COMMAND ${CMAKE_COMMAND} -DPLRENDER=$<TARGET_FILE:plrender>
                   -DPAGE=${PROJECT_BINARY_DIR}/examples/playing.NPB
                   -DANIMATION=${PROJECT_SOURCE_DIR}/docs/playing.gif -DWORK=${CMAKE_CURRENT_BINARY_DIR}/doc-animation
                   "-DREGENERATE=cmake --workflow --preset release && build/release/plrender/plrender -a -o docs/playing.gif build/release/examples/playing.NPB"
                   -P ${CMAKE_CURRENT_LIST_DIR}/CheckAnimation.cmake)
endif()
