# The glyph module: fonts through fontconfig and FreeType, outlines and shapes through cairo.
# Included by plrender/CMakeLists.txt.

find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::CAIRO)
  pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
endif()
if(NOT TARGET PkgConfig::FONTCONFIG)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
endif()
if(NOT TARGET PkgConfig::FREETYPE)
  pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
endif()

# JIS X 0208 to Unicode, made at build time: iconv then loads no module in the programs.
add_executable(jisgen ${CMAKE_CURRENT_LIST_DIR}/jisgen.cc)
set(jis_header ${CMAKE_CURRENT_BINARY_DIR}/generated/plrender/jis0208.h)
add_custom_command(OUTPUT ${jis_header}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated/plrender
  COMMAND jisgen ${jis_header}
  DEPENDS jisgen
  COMMENT "JIS X 0208 table")

add_library(plglyph STATIC ${CMAKE_CURRENT_LIST_DIR}/glyph.cc ${jis_header})
target_include_directories(plglyph PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(plglyph PUBLIC naplps PkgConfig::CAIRO PkgConfig::FONTCONFIG PkgConfig::FREETYPE)

if(NAPLPS_TESTS)
  # Its own main: the process releases what cairo and fontconfig keep before the leak check.
  add_executable(plglyph_test ${CMAKE_CURRENT_LIST_DIR}/glyph_test.cc)
  target_link_libraries(plglyph_test PRIVATE plglyph GTest::gtest)
  gtest_discover_tests(plglyph_test TEST_PREFIX glyph.)
endif()
