# The layers of the tree: naplps/ (the coding of the stream) at the bottom, cli/ (the command
# lines, which check scale factors by the coding's rule) beside it, the programs above them,
# none reaching into another.
# cmake -DROOT=<source dir> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(allowed_naplps naplps)
set(allowed_cli cli naplps)  # the scale factors are the coding's
set(allowed_plasm naplps cli plasm)
set(allowed_unplasm naplps cli unplasm)
set(allowed_plrender naplps cli plrender)
set(bad 0)
foreach(layer naplps cli plasm unplasm plrender)
  file(GLOB sources ${ROOT}/${layer}/*.h ${ROOT}/${layer}/*.cc)
  foreach(src ${sources})
    # Tests may reach other layers to drive them: the rule is for the code itself.
    if(src MATCHES "_test\\.cc$" OR src MATCHES "test_util\\.h$")
      continue()
    endif()
    file(STRINGS ${src} lines REGEX "^#include \"[a-z_]+/")
    # Test helpers beside the code include the test library.
    list(FILTER lines EXCLUDE REGEX "^#include \"tests/")
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" dir "${line}")
      if(NOT dir IN_LIST allowed_${layer})
        file(RELATIVE_PATH rel ${ROOT} ${src})
        message(SEND_ERROR "${rel}: ${line}: ${layer}/ may include only ${allowed_${layer}}")
        set(bad 1)
      endif()
    endforeach()
  endforeach()
endforeach()
if(NOT bad)
  message(STATUS "layers hold")
endif()
