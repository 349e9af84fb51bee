# The player as a C++ header: the script's text in a raw string, which it must not end.
#   cmake -DIN=player.js -DOUT=player_js.h -P embed.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${IN} js)
string(TOLOWER "${js}" lower)
string(FIND "${js}" ")js\"" raw_end)
string(FIND "${lower}" "</script" tag_end)
if(NOT raw_end EQUAL -1 OR NOT tag_end EQUAL -1)
  message(FATAL_ERROR "${IN} holds )js\" or </script, which would end it early")
endif()
file(WRITE ${OUT}.new "// Made from plrender/player.js by plrender/embed.cmake.\n#pragma once\n\nnamespace plrender {\n\n"
                      "inline constexpr char player_js[] = R\"js(${js})js\";\n\n}  // namespace plrender\n")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
