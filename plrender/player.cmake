# A page's web page played in headless Chromium must show what the painter makes at the same
# clock. Chromium's virtual time steps the player: its clock goes by performance.now(), which
# follows virtual time, and it draws at least every 50 ms. The fragment #stop=MS pauses it
# once its clock has run MS milliseconds (restarts and loops included), and the screenshot is
# taken when a budget of virtual time past that has run out: once the budget is spent,
# Chromium's time runs on as the machine's while the screenshot is made, so that a player
# still playing would be caught later than asked on a busy machine. Each screenshot is
# compared with moment's pictures (plrender/moment.cc) from 50 ms after the clock to 100 ms
# before it (a timer's step: a control acts between two), the nearest counting; the mean difference of each channel may be at most LIMIT levels,
# and a moment that differs from the still must be nearer to the painter's than to the still.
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

include(${CMAKE_CURRENT_LIST_DIR}/checks.cmake)

# Chromium on url: a screenshot into png, or with DOM the document as it then stands into out.
# Each run has a profile of its own: one still shutting down would take over the next run's
# command line, and the run would end before its screenshot is taken.
set(browsed 0)
function(browse url budget png)
  math(EXPR n "${browsed} + 1")
  set(browsed ${n} PARENT_SCOPE)
  set(what --screenshot=${png})
  if(png STREQUAL "DOM")
    set(what --dump-dom)
  else()
    file(REMOVE ${png})
  endif()
  set(virtual)
  if(budget GREATER 0)
    set(virtual --virtual-time-budget=${budget})
  endif()
  run(${chromium} ${sandbox} --headless --disable-gpu --no-first-run --disable-background-networking
      --disable-component-update --disable-sync --user-data-dir=${WORK}/profile-${n} --hide-scrollbars
      --window-size=640,480 ${virtual} ${what} ${url})
  if(NOT png STREQUAL "DOM" AND NOT EXISTS ${png})
    message(FATAL_ERROR "chromium wrote no ${png}")
  endif()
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

# The clocks to look at: a third and two thirds of the way, in the tail, past the tail.
math(EXPR t1 "${end} / 3 / 100 * 100")
math(EXPR t2 "${end} * 2 / 3 / 100 * 100")
math(EXPR past "${end} + ${tail} + 500")
# Each case: the painter's clock to expect (or the still), the fragment, the budget.
math(EXPR b1 "${t1} + 1000")
math(EXPR b2 "${t2} + 1000")
math(EXPR b3 "${past} + 1000")
set(cases "${t1}=stop=${t1}|${b1}" "${t2}=stop=${t2}|${b2}" "still=stop=${past}|${b3}")
# Once, the still stays; looping, the page starts again 5 s after it.
if("-p" IN_LIST OPTIONS)
  math(EXPR later "${past} + 6000")
  list(APPEND cases "still=|${later}")
else()
  math(EXPR again "${end} + ${tail} + 5000 + ${t1}")
  math(EXPR b4 "${again} + 1000")
  list(APPEND cases "${t1}=stop=${again}|${b4}")
endif()
# In the tail, the moment whose blinking shows most against the still.
if(tail GREATER 200)
  math(EXPR from "(${end} + 199) / 100 * 100")
  math(EXPR to "${end} + ${tail} - 100")
  set(tail_times)
  foreach(at RANGE ${from} ${to} 200)
    list(APPEND tail_times ${at})
  endforeach()
  run(${MOMENT} ${moment_options} ${PAGE} ${WORK} ${tail_times})
  set(most -1)
  foreach(at ${tail_times})
    distance(${WORK}/${at}.png ${WORK}/still.png)
    if(diff GREATER most)
      set(most ${diff})
      set(t3 ${at})
    endif()
  endforeach()
  math(EXPR b5 "${t3} + 1000")
  list(APPEND cases "${t3}=stop=${t3}|${b5}")
endif()
if(CONTROLS)
  math(EXPR t4 "${t1} + 3000")
  math(EXPR fast "${t1} * 2")
  math(EXPR half "${t2} / 100")  # #t= takes seconds: tenths of the clock's hundreds
  math(EXPR s "${half} / 10")
  math(EXPR tenths "${half} % 10")
  math(EXPR resume "${t1} + 1000")
  math(EXPR t5 "${t4} + 2000")
  math(EXPR home "${t2} + ${t1}")
  math(EXPR b6 "${home} + 1000")
  list(APPEND cases
       "${t1}=do=click@${t1}|${t4}"                               # a click on the picture pauses
       "still=do=End@500|1500"                                     # End jumps to the still
       "still=do=click:end@500|1500"                               # and so does its button
       "${resume}=do=Space@${t1},Space@${t4}&stop=${resume}|${t5}"  # Space pauses and plays on
       "${t2}=t=${s}.${tenths}|0")                                 # #t= shows a clock, paused
  if(NOT fast GREATER end)
    list(APPEND cases "${fast}=do=%2B@0&stop=${fast}|${b1}")      # + plays twice as fast
  endif()
  list(APPEND cases "${t1}=do=Home@${t2}&stop=${home}|${b6}")     # Home starts again
endif()

set(times)
foreach(c ${cases})
  string(REGEX REPLACE "=.*" "" expect "${c}")
  if(NOT expect STREQUAL "still")
    foreach(back -50 0 50 100)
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
  string(REGEX REPLACE "\\|.*" "" fragment "${how}")
  string(REGEX REPLACE ".*\\|" "" budget "${how}")
  set(url "file://${WORK}/page.html#${fragment}")
  browse("${url}" ${budget} ${WORK}/shown-${n}.png)
  set(best 1000)
  set(against)
  if(expect STREQUAL "still")
    set(against ${WORK}/still.png)
  else()
    foreach(back -50 0 50 100)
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
  # A moment that the painter shows otherwise than the still (a blink's off phase, a page
  # half drawn) must be nearer to it than to the still.
  if(NOT expect STREQUAL "still")
    set(moment ${WORK}/${expect}.png)
    distance(${moment} ${WORK}/still.png)
    if(diff GREATER 0.3)  # past the antialiasing of the two
      distance(${WORK}/shown-${n}.png ${WORK}/still.png)
      if(NOT best LESS diff)
        message(FATAL_ERROR "${url} after ${budget} ms of virtual time is as near to the still (${diff} levels) as to the painter's ${expect} (${best}): ${WORK}/shown-${n}.png")
      endif()
    endif()
  endif()
endforeach()
