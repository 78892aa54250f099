# Read by cpack before each package is made.  Every time in a package is
# SOURCE_DATE_EPOCH: the caller's, or else the time of the commit that is
# built, or else, for a tree that is no git checkout, a fixed one, so that
# the same sources give the same bytes at any time.  A caller's that is no
# whole number of seconds fails here, before the first package is made.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is \"$ENV{SOURCE_DATE_EPOCH}\": the packages' time "
                      "wants a whole number of seconds since 1970, or no SOURCE_DATE_EPOCH")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(package_time ${CPACK_FIXED_TIME})
  set(package_time_from "no commit: the fixed time")
  find_program(GIT git)
  if(GIT)
    # A checkout of another user's is still this tree's history: git would
    # otherwise refuse it, and the packages take another time.
    set(git ${GIT} -c safe.directory=${CPACK_SOURCE_TREE} -C ${CPACK_SOURCE_TREE})
    execute_process(COMMAND ${git} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status ERROR_QUIET)
    # Only the tree's own history: an unpacked copy may lie inside another
    # checkout.  git names the top with its links resolved.
    file(REAL_PATH "${CPACK_SOURCE_TREE}" tree)
    if(status EQUAL 0)
      file(REAL_PATH "${top}" top)
    endif()
    if(status EQUAL 0 AND top STREQUAL tree)
      execute_process(COMMAND ${git} log -1 --format=%ct
                      OUTPUT_VARIABLE package_time OUTPUT_STRIP_TRAILING_WHITESPACE)
      set(package_time_from "the commit")
    endif()
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${package_time})
  message(STATUS "Package times: ${package_time}, from ${package_time_from}")
endif()
# A .zip keeps its times as the local time of day.
set(ENV{TZ} UTC0)
