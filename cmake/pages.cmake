# How this system's manual pages are installed, for man/ and for the
# packages' readme and changelog: page_format (gz, man, html, txt or none),
# page_tool, which renders them, and page_dir, where they go.  Windows has
# no man command, so there the pages are rendered, to HTML with mandoc or
# else to plain text with groff, into doc.  Elsewhere they are compressed
# with gzip -9n, as Debian ships them: -n leaves out the name and time, so
# the same page gives the same bytes.
include_guard(DIRECTORY)
find_program(MANDOC mandoc)
find_program(GROFF groff)
find_program(GZIP gzip)
if(WIN32)
  set(page_dir doc)
  if(MANDOC)
    set(page_format html)
    set(page_tool ${MANDOC})
  elseif(GROFF)
    set(page_format txt)
    set(page_tool ${GROFF})
  else()
    set(page_format none)
  endif()
else()
  set(page_dir ${CMAKE_INSTALL_MANDIR}/man1)
  if(GZIP)
    set(page_format gz)
    set(page_tool ${GZIP})
  else()
    set(page_format man)
  endif()
endif()

# render_command(OUT IN FORMAT TOOL [DEPENDS...]): the build step that
# makes OUT of IN with TOOL in FORMAT (gz, html or txt), through
# render.cmake.
function(render_command out in format tool)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DFORMAT=${format} -DTOOL=${tool} -DIN=${in} -DOUT=${out}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/render.cmake
    DEPENDS ${in} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/render.cmake ${ARGN}
    VERBATIM)
endfunction()
