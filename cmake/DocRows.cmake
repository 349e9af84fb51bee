# Reads the keyword rows of the language reference ${DOC} into the list doclines: one element
# per row that starts | `KEYWORD` | 0xCODE |. ";" and brackets would split or glue list
# elements, and no row needs them for what the checks look at, so they become ",".
file(READ ${DOC} doctext)
string(REGEX REPLACE "[][;]" "," doctext "${doctext}")
string(REPLACE "\n" ";" doctext "${doctext}")
set(doclines)
foreach(line IN LISTS doctext)
  if(line MATCHES "^\\| `[A-Z0-9]+` \\| 0x[0-9a-fA-F]+ \\|")
    list(APPEND doclines "${line}")
  endif()
endforeach()
