# cmake -DPAGE=DIR/index.html -DSOURCES=a/a.cpp;b/b.cpp -P page.cmake
#
# The coverage page is written, names each program's source, and has the
# page of its lines and branches beside it (gcovr's --html-details names
# it DIR/index.SOURCE'S NAME.*.html); and says where it is.
if(NOT EXISTS ${PAGE})
  message(FATAL_ERROR "gcovr wrote no coverage page ${PAGE}")
endif()
file(READ ${PAGE} page)
get_filename_component(dir ${PAGE} DIRECTORY)
foreach(source IN LISTS SOURCES)
  string(FIND "${page}" "${source}" at)
  get_filename_component(name ${source} NAME)
  file(GLOB detail ${dir}/index.${name}.*.html)
  if(at EQUAL -1 OR NOT detail)
    message(FATAL_ERROR "The coverage page ${PAGE} does not show ${source} line by line")
  endif()
endforeach()
message("The coverage page, line by line with the branches: ${PAGE}")
