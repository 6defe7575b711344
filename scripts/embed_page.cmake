# embed_page.cmake: turns the page template (IN) into a C++ source (OUT) that defines it as one
# string, dbg_page_template. Run with cmake -DIN=... -DOUT=... -P embed_page.cmake.
file(READ "${IN}" page)
set(delimiter "RUN_PAGE")
string(FIND "${page}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains )${delimiter}\", which would end the raw string")
endif()
string(FIND "${page}" "@RUN_DATA@" marker)
if(marker EQUAL -1)
  message(FATAL_ERROR "${IN} lacks the data marker @RUN_DATA@")
endif()
file(WRITE "${OUT}.tmp"
  "// Generated from debug/page.html by scripts/embed_page.cmake; do not edit.\n"
  "extern const char dbg_page_template[];\n"
  "const char dbg_page_template[] = R\"${delimiter}(${page})${delimiter}\";\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
