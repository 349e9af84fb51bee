# A page's web page played in headless Chromium must show what the painter makes at the same
# clock. Chromium's virtual time steps the player: a screenshot taken when a budget of
# virtual milliseconds has run out shows the page at that clock (the player's clock goes by
# performance.now(), which follows virtual time, and it draws at least every 50 ms). Each is
# compared with moment's pictures (plrender/moment.cc) at the clock and up to 100 ms before,
# the nearest counting; the mean difference of each channel may be at most LIMIT levels.
# After the end and the tail of blinking it must be the still, plrender's PNG. With
# CONTROLS, the controls are driven through the fragment #do=WHAT@MS: a click on the picture
# pauses, End and the end button show the still, Space pauses and plays, + plays faster,
# Home starts again; #t=S shows the page at S seconds.
# OPTIONS (separated by commas) go to plrender and moment alike: -r, -e, and -p, with which
# the still stays, where by default the page starts again 5 s after it.
#   cmake -DPLRENDER=path -DMOMENT=path -DPNGDIFF=path -DPAGE=file -DWORK=dir -DLIMIT=levels
#         [-DCONTROLS=1] [-DOPTIONS=-rN,-eN,-p] -P player.cmake
# With INDEX, PAGE is a list of pages, separated by commas: -t html -d writes their players and an index, whose
# links and stills are checked, and the first link's player must show its page's still.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" PAGE "${PAGE}")
string(REPLACE "," ";" OPTIONS "${OPTIONS}")
set(moment_options ${OPTIONS})
list(REMOVE_ITEM moment_options -p)
foreach(p ${PAGE})
  if(NOT EXISTS "${p}")
    message("SKIPPED: no page ${p}")
    return()
  endif()
endforeach()
find_program(chromium NAMES chromium chromium-browser)
if(NOT chromium)
  message("SKIPPED: chromium is not installed")
  return()
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(sandbox)
if(uid STREQUAL "0")
  set(sandbox --no-sandbox)  # Chromium refuses to run as root with its sandbox
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "${cmd}: status ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Chromium on url: a screenshot into png, or with DOM the document as it then stands into out.
function(browse url budget png)
  set(what --screenshot=${png})
  if(png STREQUAL "DOM")
    set(what --dump-dom)
  endif()
  set(virtual)
  if(budget GREATER 0)
    set(virtual --virtual-time-budget=${budget})
  endif()
  run(${chromium} ${sandbox} --headless --disable-gpu --no-first-run --disable-background-networking
      --disable-component-update --disable-sync --user-data-dir=${WORK}/profile --hide-scrollbars
      --window-size=640,480 ${virtual} ${what} ${url})
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The mean difference of a and b, the largest of its channels, into diff.
function(distance a b)
  execute_process(COMMAND ${PNGDIFF} ${a} ${b} 255 RESULT_VARIABLE rc OUTPUT_VARIABLE o ERROR_VARIABLE e)
  if(NOT rc EQUAL 0 OR NOT o MATCHES "red ([0-9.]+), green ([0-9.]+), blue ([0-9.]+)")
    message(FATAL_ERROR "pngdiff ${a} ${b}: ${o}${e}")
  endif()
  set(d ${CMAKE_MATCH_1})
  foreach(c ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
    if(c GREATER d)
      set(d ${c})
    endif()
  endforeach()
  set(diff ${d} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

if(INDEX)
  list(GET PAGE 0 first)
  run(${PLRENDER} -q -t html -d ${WORK} ${PAGE})
  browse(file://${WORK}/index.html 0 DOM)
  foreach(p ${PAGE})
    get_filename_component(name ${p} NAME_WE)
    if(NOT out MATCHES "<a href=\"${name}.html\"><img alt=\"\" src=\"data:image/png;base64,[A-Za-z0-9+/=]+\">")
      message(FATAL_ERROR "index.html has no link to ${name}.html with its still:\n${out}")
    endif()
  endforeach()
  string(REGEX MATCH "<a href=\"([^\"]+)\">" link "${out}")
  run(${PLRENDER} -q -o ${WORK}/still.png ${first})
  browse("file://${WORK}/${CMAKE_MATCH_1}#t=100000" 0 ${WORK}/opened.png)
  distance(${WORK}/still.png ${WORK}/opened.png)
  if(diff GREATER LIMIT)
    message(FATAL_ERROR "the index's first player shows no still of ${first}: ${diff} levels")
  endif()
  message("index: ${link}, its player's still within ${diff} levels")
  return()
endif()

run(${PLRENDER} -q ${OPTIONS} -o ${WORK}/page.html ${PAGE})
run(${PLRENDER} -q -o ${WORK}/still.png ${PAGE})
run(${MOMENT} ${moment_options} ${PAGE} ${WORK} 0)
if(NOT out MATCHES "^end ([0-9]+) ms, tail ([0-9]+) ms")
  message(FATAL_ERROR "moment: ${out}")
endif()
set(end ${CMAKE_MATCH_1})
set(tail ${CMAKE_MATCH_2})

# The clocks to look at: a third and two thirds of the way, half the tail, past the tail.
math(EXPR t1 "${end} / 3 / 100 * 100")
math(EXPR t2 "${end} * 2 / 3 / 100 * 100")
math(EXPR past "${end} + ${tail} + 500")
set(cases "${t1}=play@${t1}" "${t2}=play@${t2}" "still=play@${past}")
# Once, the still stays; looping, the page starts again 5 s after it.
if("-p" IN_LIST OPTIONS)
  math(EXPR later "${past} + 6000")
  list(APPEND cases "still=play@${later}")
else()
  math(EXPR again "${end} + ${tail} + 5000 + ${t1}")
  list(APPEND cases "${t1}=play@${again}")
endif()
if(tail GREATER 0)
  math(EXPR t3 "(${end} + ${tail} / 2) / 100 * 100")
  list(APPEND cases "${t3}=play@${t3}")
endif()
if(CONTROLS)
  math(EXPR t4 "${t1} + 3000")
  math(EXPR fast "${t1} * 2")
  math(EXPR half "${t2} / 100")  # #t= takes seconds: tenths of the clock's hundreds
  math(EXPR s "${half} / 10")
  math(EXPR tenths "${half} % 10")
  math(EXPR resume "${t1} + 1000")
  math(EXPR t5 "${t4} + 1000")
  math(EXPR home "${t2} + ${t1}")
  list(APPEND cases
       "${t1}=click@${t1}|${t4}"                   # a click on the picture pauses
       "still=End@500|1500"                        # End jumps to the still
       "still=click:end@500|1500"                  # and so does its button
       "${resume}=Space@${t1},Space@${t4}|${t5}"  # Space pauses and plays on
       "${fast}=+@0|${t1}"                          # + plays twice as fast
       "${t1}=Home@${t2}|${home}"                  # Home starts again
       "${t2}=t=${s}.${tenths}|0")                 # #t= shows a clock, paused
  if(fast GREATER end)
    list(REMOVE_ITEM cases "${fast}=+@0|${t1}")
  endif()
endif()

set(times)
foreach(c ${cases})
  string(REGEX REPLACE "=.*" "" expect "${c}")
  if(NOT expect STREQUAL "still")
    foreach(back 0 50 100)
      math(EXPR at "${expect} - ${back}")
      if(at GREATER_EQUAL 0)
        list(APPEND times ${at})
      endif()
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES times)
run(${MOMENT} ${moment_options} ${PAGE} ${WORK} ${times})

set(n 0)
foreach(c ${cases})
  math(EXPR n "${n} + 1")
  string(REGEX MATCH "^([^=]*)=(.*)$" _ "${c}")
  set(expect ${CMAKE_MATCH_1})
  set(how ${CMAKE_MATCH_2})
  if(how MATCHES "^play@([0-9]+)$")
    set(url file://${WORK}/page.html)
    set(budget ${CMAKE_MATCH_1})
  else()
    string(REGEX REPLACE "\\|.*" "" fragment "${how}")
    string(REGEX REPLACE ".*\\|" "" budget "${how}")
    if(NOT fragment MATCHES "^t=")
      set(fragment "do=${fragment}")
    endif()
    string(REPLACE "+" "%2B" fragment "${fragment}")
    set(url "file://${WORK}/page.html#${fragment}")
  endif()
  browse("${url}" ${budget} ${WORK}/shown-${n}.png)
  set(best 1000)
  set(against)
  if(expect STREQUAL "still")
    set(against ${WORK}/still.png)
  else()
    foreach(back 0 50 100)
      math(EXPR at "${expect} - ${back}")
      if(EXISTS ${WORK}/${at}.png)
        list(APPEND against ${WORK}/${at}.png)
      endif()
    endforeach()
  endif()
  foreach(a ${against})
    distance(${a} ${WORK}/shown-${n}.png)
    if(diff LESS best)
      set(best ${diff})
    endif()
  endforeach()
  message("${how}: ${best} levels from the painter's ${expect}")
  if(best GREATER LIMIT)
    message(FATAL_ERROR "${url} after ${budget} ms of virtual time is not the painter's ${expect} (${best} levels, limit ${LIMIT}): ${WORK}/shown-${n}.png")
  endif()
endforeach()
