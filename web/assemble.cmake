# assemble.cmake: one self-contained page of a program: web/shell.html with the style
# (page.css), the program's module (MODULE, WebAssembly inline), the page's script (page.js)
# and the bundled example (EXAMPLE) put in its place. Run with cmake -DPROGRAM=lrexpr
# -DMODULE=lrexpr.js -DEXAMPLE=demo.expr -DWEB=web -DOUT=lrexpr.html -P assemble.cmake.
cmake_minimum_required(VERSION 3.21)
file(READ "${WEB}/shell.html" page)
file(READ "${WEB}/page.css" style)
file(READ "${WEB}/page.js" script)
file(READ "${MODULE}" module)
file(READ "${EXAMPLE}" example)
get_filename_component(example_name "${EXAMPLE}" NAME)

# Inline scripts end at the first "</script", whatever its case.
foreach(part module script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "the ${part} of ${PROGRAM} contains </script, which would end it early")
  endif()
endforeach()
# The example goes into a textarea: its text as HTML.
string(REPLACE "&" "&amp;" example "${example}")
string(REPLACE "<" "&lt;" example "${example}")
string(REPLACE ">" "&gt;" example "${example}")

foreach(marker PROGRAM example_name style example)
  string(TOUPPER "${marker}" name)
  string(REPLACE "@${name}@" "${${marker}}" page "${page}")
endforeach()
# The scripts last, so that nothing in them is taken for a marker.
string(REPLACE "@MODULE@" "${module}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
