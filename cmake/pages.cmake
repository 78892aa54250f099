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
# makes OUT of IN with TOOL in FORMAT (gz, html or txt), again whenever IN
# changes, through man/render.cmake: a build step cannot redirect output
# the same way on every host.
function(render_command out in format tool)
  cmake_path(SET render_script NORMALIZE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../man/render.cmake)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DFORMAT=${format} -DTOOL=${tool} -DIN=${in} -DOUT=${out}
            -P ${render_script}
    DEPENDS ${in} ${render_script} ${ARGN}
    VERBATIM)
endfunction()

# render_pages(VAR FORMAT TOOL PAGE... [DEPENDS...]): each PAGE (a path
# from the current source directory, or a full one) rendered in FORMAT
# into the current binary directory, as NAME.1.gz, NAME.html or NAME.txt,
# by render_command(); VAR is set to the files.
function(render_pages var format tool)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" DEPENDS)
  set(rendered "")
  foreach(page IN LISTS arg_UNPARSED_ARGUMENTS)
    cmake_path(ABSOLUTE_PATH page BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    cmake_path(GET page FILENAME name)
    if(format STREQUAL "gz")
      set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    else()
      string(REGEX REPLACE "[.]1$" ".${format}" out ${CMAKE_CURRENT_BINARY_DIR}/${name})
    endif()
    render_command(${out} ${page} ${format} ${tool} ${arg_DEPENDS})
    list(APPEND rendered ${out})
  endforeach()
  set(${var} ${rendered} PARENT_SCOPE)
endfunction()
