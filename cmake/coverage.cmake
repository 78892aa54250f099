# COVERAGE: the programs built with gcc's --coverage, so that each run of
# them adds to the counts beside their objects, and a coverage target that
# prints the line and branch coverage of their sources (gcovr), writes it
# as a page, line by line, in the tree's coverage/, and fails below all of
# it.  A line or branch that no test can reach carries a
# GCOVR_EXCL comment that says why.
option(COVERAGE "Build the programs with coverage counts; the coverage target reports them" OFF)

# coverage_programs(TARGET...): those targets counted, with COVERAGE.
function(coverage_programs)
  if(COVERAGE)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE --coverage -O0)
      target_link_options(${target} PRIVATE --coverage)
    endforeach()
  endif()
endfunction()

if(NOT COVERAGE)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "COVERAGE wants g++, whose counts gcovr reads; this is ${CMAKE_CXX_COMPILER_ID}")
endif()
find_program(GCOVR gcovr)
if(NOT GCOVR)
  message(FATAL_ERROR "COVERAGE wants gcovr (Debian: apt-get install gcovr)")
endif()
# The gcov of the compiler that made the counts, beside it and named as it
# is once its links are followed (c++: x86_64-linux-gnu-g++-12, whose is
# x86_64-linux-gnu-gcov-12): another release's cannot read them.
file(REAL_PATH ${CMAKE_CXX_COMPILER} compiler)
get_filename_component(compiler_dir ${compiler} DIRECTORY)
get_filename_component(compiler_name ${compiler} NAME)
string(REGEX MATCH "^[0-9]+" compiler_major ${CMAKE_CXX_COMPILER_VERSION})
set(gcov_names gcov-${compiler_major} gcov)
if(compiler_name MATCHES "g\\+\\+")
  string(REPLACE "g++" "gcov" gcov_name ${compiler_name})
  list(PREPEND gcov_names ${gcov_name})
endif()
find_program(GCOV NAMES ${gcov_names} HINTS ${compiler_dir})
if(NOT GCOV)
  list(GET gcov_names 0 gcov_name)
  message(FATAL_ERROR "COVERAGE wants ${gcov_name}, the gcov of ${compiler_name}")
endif()

# The counts of earlier runs gone, for a build that the tests then run.
add_custom_target(coverage-reset
  COMMAND find ${PROJECT_BINARY_DIR} -name "*.gcda" -delete
  VERBATIM)
# coverage_gcovr(VAR TREE SOURCE...): in VAR, gcovr reading only the
# counts in TREE (gcovr's default is the source tree, and with it every
# other build tree there) of the files under SOURCE..., with what cannot be
# reached left out: the branches on lines without code, of exceptions, of
# a GCOVR_EXCL mark.
function(coverage_gcovr var tree)
  set(command ${GCOVR} ${tree} --root ${PROJECT_SOURCE_DIR} --object-directory ${tree}
      --gcov-executable ${GCOV} --exclude-unreachable-branches --exclude-throw-branches
      # A Windows tree's wine prefix reaches all of the file system.
      --exclude-directories ${tree}/wine)
  foreach(source IN LISTS ARGN)
    list(APPEND command --filter ${source})
  endforeach()
  set(${var} ${command} PARENT_SCOPE)
endfunction()
# Below these, the report fails.
set(coverage_bars --fail-under-line 100 --fail-under-branch 100)

# Each file once: the lines, the page, then the branches, each with what is
# missed; the last fails below the bars.
coverage_gcovr(gcovr ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/lifomenu/
               ${PROJECT_SOURCE_DIR}/framepeek/ ${PROJECT_SOURCE_DIR}/argtally/)
# The page: each source line by line, with its branches.
set(coverage_page ${PROJECT_BINARY_DIR}/coverage/index.html)
add_custom_target(coverage
  COMMAND ${gcovr}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/coverage
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/coverage
  COMMAND ${gcovr} --html-details ${coverage_page}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${coverage_page}
          "-DSOURCES=lifomenu/lifomenu.cpp;framepeek/framepeek.cpp;argtally/argtally.cpp"
          -P ${PROJECT_SOURCE_DIR}/tests/coverage/page.cmake
  COMMAND ${gcovr} --branches --print-summary ${coverage_bars}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  VERBATIM)
