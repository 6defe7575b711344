# page_source.cmake: the rule that makes the page template of --html (debug/page.html, in the
# source tree top) into the C++ source out, through embed_page.cmake. Included by the terminal
# build and the web build.
function(add_page_source top out)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${top}/debug/page.html -DOUT=${out}
            -P ${top}/scripts/embed_page.cmake
    DEPENDS ${top}/debug/page.html ${top}/scripts/embed_page.cmake
    COMMENT "Embedding debug/page.html")
endfunction()
