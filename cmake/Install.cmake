# Install rules and packages: the two programs, their manual pages, the documentation and
# the bash completion. Included at the end of the top CMakeLists.txt, after the parts.

if(TARGET plasm)
  install(TARGETS plasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET unplasm)
  install(TARGETS unplasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages go out compressed, as Debian wants them; gzip -n keeps the bytes the same
# from one build to the next.
find_program(NAPLPS_GZIP gzip)
set(naplps_manpages plasm/plasm.1 unplasm/unplasm.1)
set(naplps_man_installed)
foreach(page ${naplps_manpages})
  get_filename_component(name ${page} NAME)
  if(NAPLPS_GZIP)
    set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name}
      COMMAND ${NAPLPS_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND naplps_man_installed ${gz})
  else()
    list(APPEND naplps_man_installed ${PROJECT_SOURCE_DIR}/${page})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${naplps_man_installed})
install(FILES ${naplps_man_installed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# share/doc/plasm: the introduction, the language reference, the example sources and the
# licence. The README goes with its links pointing at the files as installed.
set(naplps_docs ${PROJECT_BINARY_DIR}/doc)
add_custom_command(OUTPUT ${naplps_docs}/README.md ${naplps_docs}/copyright
  COMMAND ${CMAKE_COMMAND} -E make_directory ${naplps_docs}
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DOUT=${naplps_docs} -P ${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake
  COMMENT "Documents as installed"
  VERBATIM)
add_custom_target(installed_docs ALL DEPENDS ${naplps_docs}/README.md ${naplps_docs}/copyright)
install(FILES ${naplps_docs}/README.md docs/language.md ${naplps_docs}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB naplps_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.src)
if(naplps_examples)
  install(FILES ${naplps_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

# bash-completion loads a command's completion on demand from a file named after it.
install(FILES completion/plasm completion/unplasm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Packages: cpack -G DEB and cpack -G TGZ in the build directory.
set(CPACK_PACKAGE_NAME plasm)
set(CPACK_PACKAGE_VENDOR "plasm developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NAPLPS videotex page assembler and disassembler")
set(CPACK_PACKAGE_DESCRIPTION
    "plasm assembles NAPLPS videotex pages, Japanese text included, from a small
line-oriented source language of drawing, colour, control and text commands.
unplasm disassembles a NAPLPS byte stream back into source that plasm reads
again, so that pages can be read, edited and kept as text.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

set(NAPLPS_MAINTAINER "plasm developers <plasm@localhost>"
    CACHE STRING "Maintainer named in the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NAPLPS_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs need only the C and C++ runtime; dpkg-shlibdeps finds the exact versions.
find_program(NAPLPS_SHLIBDEPS dpkg-shlibdeps)
if(NAPLPS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
endif()

set(CPACK_GENERATOR "DEB;TGZ")
include(CPack)

if(NAPLPS_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/DocTests.cmake)
endif()
