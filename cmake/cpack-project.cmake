# Read by cpack before each package is made.  Every time in a package is
# SOURCE_DATE_EPOCH: the caller's, or else the time of the commit that is
# built, or else, for a tree that is no git checkout, a fixed one, so that
# the same sources give the same bytes at any time.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(package_time ${CPACK_FIXED_TIME})
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND ${GIT} -C ${CPACK_SOURCE_TREE} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    # Only the tree's own history: an unpacked copy may lie inside another
    # checkout.
    if(status EQUAL 0 AND top STREQUAL CPACK_SOURCE_TREE)
      execute_process(COMMAND ${GIT} -C ${CPACK_SOURCE_TREE} log -1 --format=%ct
                      OUTPUT_VARIABLE package_time OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${package_time})
endif()
# A .zip keeps its times as the local time of day.
set(ENV{TZ} UTC0)
