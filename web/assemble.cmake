# assemble.cmake: one self-contained page of a program: web/shell.html with the style
# (page.css), the program's module (MODULE, WebAssembly inline), the page's script (page.js)
# and the bundled example (EXAMPLE) put in its place; GRAMMARS, grammar files joined by "|"
# (parsedbg's), adds the grammar editor (grammar.html) with them to pick from, the first in
# the editor. Run with cmake -DPROGRAM=lrexpr -DMODULE=lrexpr.js -DEXAMPLE=demo.expr -DWEB=web
# -DOUT=lrexpr.html -P assemble.cmake.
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
# Text of a file as HTML.
macro(html_text var)
  string(REPLACE "&" "&amp;" ${var} "${${var}}")
  string(REPLACE "<" "&lt;" ${var} "${${var}}")
  string(REPLACE ">" "&gt;" ${var} "${${var}}")
  string(REPLACE "\"" "&quot;" ${var} "${${var}}")
endmacro()
html_text(example)

# The grammar editor, and each grammar to pick from as a <div> of a <template>, whose text is
# read back exactly (a textarea or a <pre> would drop a first line end); the page's script puts
# the first into the editor.
set(grammar_panel "")
set(grammar_name "")
if(GRAMMARS)
  file(READ "${WEB}/grammar.html" grammar_panel)
  string(REPLACE "|" ";" grammar_files "${GRAMMARS}")
  set(grammars "")
  foreach(g IN LISTS grammar_files)
    file(READ "${g}" text)
    html_text(text)
    get_filename_component(name "${g}" NAME)
    if(grammar_name STREQUAL "")
      set(grammar_name "${name}")
    endif()
    string(APPEND grammars "<div data-name=\"${name}\">${text}</div>\n")
  endforeach()
  string(REPLACE "@GRAMMAR_NAME@" "${grammar_name}" grammar_panel "${grammar_panel}")
  string(REPLACE "@GRAMMARS@" "${grammars}" grammar_panel "${grammar_panel}")
endif()

# The legend's key table: README's, from Markdown to HTML.
file(READ "${WEB}/../README.md" readme)
string(FIND "${readme}" "| Key | What it does |" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md has no key table for the page's legend")
endif()
string(SUBSTRING "${readme}" ${at} -1 keys)
string(FIND "${keys}" "\n\n" end)
string(SUBSTRING "${keys}" 0 ${end} keys)
html_text(keys)
string(REGEX REPLACE "`([^`]*)`" "<code>\\1</code>" keys "${keys}")
string(REGEX REPLACE "\\|---\\|---\\|\n" "" keys "${keys}")
string(REGEX REPLACE "\\| ([^|\n]*) \\| ([^\n]*) \\|" "<tr><td>\\1</td><td>\\2</td></tr>" keys "${keys}")
string(REPLACE "<tr><td>Key</td><td>What it does</td></tr>" "<tr><th>Key</th><th>What it does</th></tr>"
       keys "${keys}")
set(keys "<table>${keys}</table>")

foreach(marker PROGRAM example_name style example keys)
  string(TOUPPER "${marker}" name)
  string(REPLACE "@${name}@" "${${marker}}" page "${page}")
endforeach()
# The texts and scripts last, so that nothing in them is taken for a marker.
string(REPLACE "@GRAMMAR_PANEL@" "${grammar_panel}" page "${page}")
string(REPLACE "@MODULE@" "${module}" page "${page}")
string(REPLACE "@SCRIPT@" "${script}" page "${page}")
file(WRITE "${OUT}.tmp" "${page}")
file(RENAME "${OUT}.tmp" "${OUT}")
