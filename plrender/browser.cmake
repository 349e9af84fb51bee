# A page's SVG or PDF as another program shows it must agree with plrender's PNG of it.
#   cmake -DPLRENDER=path -DPNGDIFF=path -DPAGE=file -DWORK=dir -DVIEWER=chromium|rsvg|pdf
#         -DLIMIT=levels -P browser.cmake
# chromium: headless Chromium loads the SVG and takes a screenshot at the picture's size;
# rsvg: rsvg-convert rasterizes the SVG; pdf: pdfinfo finds one page of the picture's size in
# points, pdftoppm renders it at 72 dpi to a picture of that size, and pdftocairo renders it
# for the comparison. The mean difference of each colour channel may be at most LIMIT levels
# of 255. Without the viewer, or without the page (the corpus is optional), the test is
# skipped.
cmake_minimum_required(VERSION 3.25)
if(NOT EXISTS "${PAGE}")
  message("SKIPPED: no page ${PAGE}")
  return()
endif()
if(VIEWER STREQUAL "chromium")
  find_program(viewer NAMES chromium chromium-browser)
elseif(VIEWER STREQUAL "rsvg")
  find_program(viewer rsvg-convert)
else()
  find_program(viewer pdfinfo)
  find_program(pdftoppm pdftoppm)
  find_program(pdftocairo pdftocairo)
  if(NOT pdftoppm OR NOT pdftocairo)
    set(viewer viewer-NOTFOUND)
  endif()
endif()
if(NOT viewer)
  message("SKIPPED: ${VIEWER} is not installed")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
run(${PLRENDER} -o ${WORK}/page.png ${PAGE})
# The size of the picture, from its PNG header.
file(READ ${WORK}/page.png header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 8 w)
string(SUBSTRING "${header}" 40 8 h)
math(EXPR w "0x${w}")
math(EXPR h "0x${h}")

if(VIEWER STREQUAL "pdf")
  run(${PLRENDER} -o ${WORK}/page.pdf ${PAGE})
  run(${viewer} ${WORK}/page.pdf)
  if(NOT out MATCHES "\nPages: +1\n" OR NOT out MATCHES "\nPage size: +${w} x ${h} pts")
    message(FATAL_ERROR "pdfinfo: not one page of ${w} x ${h} points:\n${out}")
  endif()
  run(${pdftoppm} -r 72 -png -singlefile ${WORK}/page.pdf ${WORK}/pdftoppm)
  # Only the size: at 72 dpi poppler's own rasterizer draws a tile of one or two pixels, the
  # hatching, with seams, though the document holds it exactly.
  run(${PNGDIFF} ${WORK}/page.png ${WORK}/pdftoppm.png 255)
  run(${pdftocairo} -r 72 -png -singlefile ${WORK}/page.pdf ${WORK}/shown)
else()
  run(${PLRENDER} -o ${WORK}/page.svg ${PAGE})
  file(READ ${WORK}/page.svg svg)
  # Everything is geometry: no text, no font a viewer would have to find.
  if(svg MATCHES "<text|<font|font-family")
    message(FATAL_ERROR "${WORK}/page.svg refers to a font")
  endif()
  if(NOT svg MATCHES "<svg [^>]*width=\"${w}px\" height=\"${h}px\" viewBox=\"0 0 ${w} ${h}\"")
    message(FATAL_ERROR "${WORK}/page.svg is not ${w} by ${h} pixels with a viewBox to match")
  endif()
  if(VIEWER STREQUAL "rsvg")
    run(${viewer} -o ${WORK}/shown.png ${WORK}/page.svg)
  else()
    run(${viewer} ${sandbox} --headless --disable-gpu --no-first-run --disable-background-networking
        --disable-component-update --disable-sync --user-data-dir=${WORK}/profile
        --screenshot=${WORK}/shown.png --window-size=${w},${h} --hide-scrollbars
        --default-background-color=00000000 file://${WORK}/page.svg)
  endif()
endif()
run(${PNGDIFF} ${WORK}/page.png ${WORK}/shown.png ${LIMIT})
message("${VIEWER}: ${out}")
