# cmake -DPAGE=index.html -DSOURCES=a.cpp;b.cpp -P coverage-page.cmake
#
# The coverage page is written and shows each program's source, and says
# where it is.
if(NOT EXISTS ${PAGE})
  message(FATAL_ERROR "gcovr wrote no coverage page ${PAGE}")
endif()
file(READ ${PAGE} page)
foreach(source IN LISTS SOURCES)
  string(FIND "${page}" "${source}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The coverage page ${PAGE} does not show ${source}")
  endif()
endforeach()
message("The coverage page, line by line with the branches: ${PAGE}")
