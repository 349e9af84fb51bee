# Makes the documents that are installed: the README with its links pointing at the files
# as they lie in share/doc/plasm (and share/doc/plrender), the language reference and the
# rendering notes, the Debian copyright file from LICENSE, and the changelog, its newest
# entry dated by SOURCE_DATE_EPOCH, else by the last commit, else by the changelog file's
# own time. With GZIP, the documents go out as Debian's policy wants them: compressed by
# gzip -9n (the same bytes every time), the copyright excepted. A file is only written when
# its bytes change, and OUT/epoch keeps the date for the packages' file times.
# cmake -DSRC=<source dir> -DOUT=<dir> [-DGZIP=<gzip>] [-DGIT=<git>] -P InstalledDocs.cmake
set(gz "")
if(GZIP)
  set(gz ".gz")
endif()
file(MAKE_DIRECTORY ${OUT}/new)

# Writes OUT/NAME (NAME.gz with GZIP) from text, leaving it untouched when it is the same.
function(put name text compress)
  file(WRITE ${OUT}/new/${name} "${text}")
  set(made ${name})
  if(compress AND GZIP)
    execute_process(COMMAND ${GZIP} -9 -n -f ${OUT}/new/${name} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${GZIP} failed on ${name}")
    endif()
    set(made ${name}.gz)
  endif()
  file(COPY_FILE ${OUT}/new/${made} ${OUT}/${made} ONLY_IF_DIFFERENT)
endfunction()

file(READ ${SRC}/README.md readme)
# docs/NAME.md is installed beside the README,
string(REGEX REPLACE "\\[docs/([^]]*)\\]\\(docs/" "[\\1](" readme "${readme}")
string(REPLACE "](docs/" "](" readme "${readme}")
# except the renderer's document, which goes with plrender in share/doc/plrender,
string(REPLACE "](rendering.md" "](../plrender/rendering.md" readme "${readme}")
# and the documents are compressed.
string(REGEX REPLACE "\\]\\(((\\.\\./plrender/)?[a-z]+\\.md)([)#])" "](\\1${gz}\\3" readme "${readme}")
put(README.md "${readme}" ON)
foreach(doc language rendering)
  file(READ ${SRC}/docs/${doc}.md text)
  put(${doc}.md "${text}" ON)
endforeach()

file(READ ${SRC}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\n" "" license "${license}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" holder "${license}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder}")
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" terms "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")
string(REGEX REPLACE " $" "" terms "${terms}")
put(copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: plasm

Files: *
Copyright: ${holder}
License: Expat
 ${terms}" OFF)

set(epoch "")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch $ENV{SOURCE_DATE_EPOCH})
elseif(GIT AND EXISTS ${SRC}/.git)
  execute_process(COMMAND ${GIT} -C ${SRC} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch "")
  endif()
endif()
if(epoch STREQUAL "")
  file(TIMESTAMP ${SRC}/packaging/changelog epoch "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

# The newest entry's trailer is the first line that starts with " -- "; its date follows the
# two blanks after the address.
file(READ ${SRC}/packaging/changelog changelog)
string(REGEX MATCH "\n -- [^\n]*>  [^\n]*" trailer "${changelog}")
if(trailer STREQUAL "")
  message(FATAL_ERROR "packaging/changelog: no dated trailer line")
endif()
string(FIND "${changelog}" "${trailer}" at)
string(LENGTH "${trailer}" n)
math(EXPR past "${at} + ${n}")
string(SUBSTRING "${changelog}" 0 ${at} before)
string(SUBSTRING "${changelog}" ${past} -1 after)
string(REGEX REPLACE ">  .*" ">  ${date}" trailer "${trailer}")
put(changelog "${before}${trailer}${after}" ON)
put(epoch "${epoch}\n" OFF)
