# Install rules and packages: the programs, their manual pages, the documentation and the
# bash completion, in two components: plasm (the assembler and the disassembler) and plrender
# (the renderer, with the libraries and fonts it needs). Included at the end of the top
# CMakeLists.txt, after the parts.

if(TARGET plasm)
  install(TARGETS plasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plasm)
endif()
if(TARGET unplasm)
  install(TARGETS unplasm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plasm)
endif()
if(TARGET plrender)
  install(TARGETS plrender RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT plrender)
endif()

# Manual pages go out compressed, as Debian wants them; gzip -n keeps the bytes the same
# from one build to the next.
find_program(NAPLPS_GZIP gzip)
set(naplps_man_made)
foreach(entry plasm/plasm.1=plasm unplasm/unplasm.1=plasm plrender/plrender.1=plrender)
  string(REGEX REPLACE "=.*" "" page ${entry})
  string(REGEX REPLACE ".*=" "" component ${entry})
  get_filename_component(name ${page} NAME)
  if(NAPLPS_GZIP)
    set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${gz}
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name}
      COMMAND ${NAPLPS_GZIP} -9 -n -f ${PROJECT_BINARY_DIR}/man/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${page}
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND naplps_man_made ${gz})
    install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endforeach()
add_custom_target(manpages ALL DEPENDS ${naplps_man_made})

# share/doc/plasm: the introduction, the language reference, the drawing example's picture,
# the example sources, the changelog and the licence; share/doc/plrender: how pages are
# drawn, the changelog and the licence. The README goes with its links pointing at the files
# as installed. The documents are made on every build, since the changelog's date may come
# from a new commit; those whose bytes stay the same are left as they were.
find_package(Git QUIET)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog naplps_changes LIMIT_COUNT 1)
if(NOT naplps_changes MATCHES "^plasm \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${naplps_changes}', not with version ${PROJECT_VERSION}")
endif()
set(naplps_docs ${PROJECT_BINARY_DIR}/doc)
set(gz "")
if(NAPLPS_GZIP)
  set(gz .gz)
endif()
set(naplps_doc_files README.md${gz} language.md${gz} rendering.md${gz} changelog${gz} copyright epoch)
list(TRANSFORM naplps_doc_files PREPEND ${naplps_docs}/ OUTPUT_VARIABLE naplps_doc_paths)
add_custom_target(installed_docs ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DOUT=${naplps_docs} -DGZIP=${NAPLPS_GZIP}
          -DGIT=${GIT_EXECUTABLE} -P ${CMAKE_CURRENT_LIST_DIR}/InstalledDocs.cmake
  BYPRODUCTS ${naplps_doc_paths}
  COMMENT "Documents as installed"
  VERBATIM)
install(FILES ${naplps_docs}/README.md${gz} ${naplps_docs}/language.md${gz} docs/drawing.png docs/playing.gif docs/playing.html
              ${naplps_docs}/changelog${gz} ${naplps_docs}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT plasm)
file(GLOB naplps_examples CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.src)
if(naplps_examples)
  install(FILES ${naplps_examples} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT plasm)
endif()
install(FILES ${naplps_docs}/rendering.md${gz} ${naplps_docs}/changelog${gz} ${naplps_docs}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plrender COMPONENT plrender)
# The Shift-JIS example is meant to be so; lintian would take it for a stray encoding.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/plasm.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME plasm COMPONENT plasm)
unset(gz)

# bash-completion loads a command's completion on demand from a file named after it.
install(FILES completion/plasm completion/unplasm
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT plasm)
install(FILES completion/plrender
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT plrender)

# Packages: cpack -G DEB and cpack -G TGZ in the build directory. The DEB is one package per
# component, plasm_VERSION_ARCH.deb and plrender_VERSION_ARCH.deb; the TGZ holds both.
set(CPACK_PACKAGE_NAME plasm)
set(CPACK_PACKAGE_VENDOR "The plasm authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's summary is the first line of its own description: CPack puts the summary in
# front of every component's description unless it is CPack's default.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_COMPONENTS_ALL plasm plrender)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PLASM_PACKAGE_NAME plasm)
set(CPACK_DEBIAN_PLASM_DESCRIPTION "NAPLPS videotex page assembler and disassembler
plasm assembles NAPLPS videotex pages, Japanese text included, from a small
line-oriented source language of drawing, colour, control and text commands.
unplasm disassembles a NAPLPS byte stream back into source that plasm reads
again, so that pages can be read, edited and kept as text.")
set(CPACK_DEBIAN_PLRENDER_PACKAGE_NAME plrender)
set(CPACK_DEBIAN_PLRENDER_DESCRIPTION "NAPLPS videotex page renderer
plrender draws NAPLPS videotex pages as the terminals of the era showed them:
as PNG pictures, as SVG or PDF documents, or as one picture per screen of a
page that pauses and clears (a slide show). Text is drawn in DejaVu Sans Mono,
in DejaVu Sans where it is spaced proportionally, and in IPAGothic, found
through fontconfig.")
set(CPACK_DEBIAN_PLRENDER_PACKAGE_SECTION graphics)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")

# A name, and an address on a domain reserved never to deliver: no one is to be written to.
# Who packages it otherwise gives -DCPACK_DEBIAN_PACKAGE_MAINTAINER=...
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The plasm authors <noreply@plasm.invalid>")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps finds the libraries of each package's programs with their exact versions:
# the C and C++ runtime for plasm, and cairo, libpng, giflib, libwebp, fontconfig and
# FreeType besides for plrender, whose fonts come on top as packages of their own.
set(CPACK_DEBIAN_PLRENDER_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-ipafont-gothic")
find_program(NAPLPS_SHLIBDEPS dpkg-shlibdeps)
if(NAPLPS_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PLASM_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
  string(PREPEND CPACK_DEBIAN_PLRENDER_PACKAGE_DEPENDS
         "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0), libcairo2 (>= 1.16), libpng16-16 (>= 1.6), "
         "libgif7 (>= 5.2), libwebp7 (>= 1.2), libwebpmux3 (>= 1.2), libfontconfig1 (>= 2.13), "
         "libfreetype6 (>= 2.12), ")
endif()

# Same commit, same packages: every file's time in them is SOURCE_DATE_EPOCH, which cpack
# takes from the environment, else the date the build gave the changelog.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT [[
if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" AND EXISTS "@naplps_docs@/epoch")
  file(STRINGS "@naplps_docs@/epoch" naplps_epoch LIMIT_COUNT 1)
  set(ENV{SOURCE_DATE_EPOCH} "${naplps_epoch}")
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

set(CPACK_GENERATOR "DEB;TGZ")
include(CPack)

if(NAPLPS_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/DocTests.cmake)
endif()
