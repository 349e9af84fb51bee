# Makes the documents that are installed: the README with its links pointing at the files
# as they lie in share/doc/plasm (and share/doc/plrender), and the Debian copyright file from
# LICENSE.
# cmake -DSRC=<source dir> -DOUT=<dir> -P InstalledDocs.cmake
file(READ ${SRC}/README.md readme)
# docs/NAME.md is installed beside the README,
string(REGEX REPLACE "\\[docs/([^]]*)\\]\\(docs/" "[\\1](" readme "${readme}")
string(REPLACE "](docs/" "](" readme "${readme}")
# except the renderer's document, which goes with plrender in share/doc/plrender.
string(REPLACE "](rendering.md" "](../plrender/rendering.md" readme "${readme}")
file(WRITE ${OUT}/README.md "${readme}")

file(READ ${SRC}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\n" "" license "${license}")
string(REGEX MATCH "Copyright \\(c\\) [^\n]*" holder "${license}")
string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder}")
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" terms "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REGEX REPLACE "\n" "\n " terms "${terms}")
string(REGEX REPLACE " $" "" terms "${terms}")
file(WRITE ${OUT}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: plasm

Files: *
Copyright: ${holder}
License: Expat
 ${terms}")
