# A check that cannot run here says so when configured and is still in
# every test run, skipped, with the reason.  A Linux host can have every
# tool the checks want: there, as in CI, REQUIRE_ALL_CHECKS makes a check
# left out for want of one a configure error instead.
option(REQUIRE_ALL_CHECKS "On Linux, fail the configuration where a check wants a missing tool" OFF)

# skipped_test(NAME REASON): a test that only says why it cannot run here.
function(skipped_test name reason)
  message(STATUS "${name} skipped: ${reason}")
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()

# tool_missing(NAME REASON): NAME skipped for want of a tool, which
# REQUIRE_ALL_CHECKS makes an error on Linux.
function(tool_missing name reason)
  if(REQUIRE_ALL_CHECKS AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    message(FATAL_ERROR "${name} would be skipped: ${reason}")
  endif()
  skipped_test(${name} "${reason}")
endfunction()
