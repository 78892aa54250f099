# Windows tests run under wine from a cross build: each build tree has a
# wine prefix of its own, WINE_PREFIX, so that neither the tests nor their
# listing ever touch the user's ~/.wine, whatever runs ctest.  Sets
# test_properties and discovery_mode for gtest_discover_tests.
set(test_properties "")
set(discovery_mode POST_BUILD)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
  return()
endif()

# Looked for in PATH, where the tests will look, at every configure: a
# missing wine otherwise shows first as a failed listing at test time.
list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 wine)
find_program(wine_program ${wine} NO_CACHE
             NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
get_filename_component(wine_dir "${wine_program}" DIRECTORY)
find_program(wineserver_program wineserver NO_CACHE HINTS ${wine_dir}
             NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH NO_CMAKE_SYSTEM_PATH)
if(NOT wine_program OR NOT wineserver_program)
  message(FATAL_ERROR
    "The Windows tests run under wine, and there is no ${wine} or no wineserver in PATH.\n"
    "Install wine (Debian: apt-get install wine wine64), or configure with "
    "-DBUILD_TESTING=OFF to build the programs without their tests.")
endif()

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
# Quiet: wine's own messages would land on the programs' standard error.
# No .NET and no HTML engine, which a new prefix would offer to install,
# no menu builder, which writes to the user's desktop menus, and no desktop:
# without a display, explorer takes seconds to fail at each start, and a
# pseudo console's output then lags by as much.
set(wine_environment WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all
    WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe,explorer.exe=)
set(wine_arguments ${CMAKE_CROSSCOMPILING_EMULATOR})
list(REMOVE_AT wine_arguments 0)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env ${wine_environment} ${wine_program} ${wine_arguments})

# One wine server for the whole run, started with the prefix's services:
# each program would otherwise start, and wait out, a server of its own.
# The server and what wineboot starts must not hold on to a test's output,
# or the test would not end.  A server that is already up (a wine program
# of this tree, or one that lingers a few seconds after it) serves the run
# as well; only one the fixture started is stopped after it.  That one also
# ends by itself half a minute after its last program, should an interrupted
# run never stop it.
set(wine_started ${CMAKE_CURRENT_BINARY_DIR}/wine-server-started)
add_test(NAME wine_start COMMAND sh -c [[
  rm -f "$0" && mkdir -p "$WINEPREFIX" && {
    if "$1" -p30; then : >"$0"; fi && "$2" wineboot --init
  } </dev/null >/dev/null 2>&1]] ${wine_started} ${wineserver_program} ${wine_program})
add_test(NAME wine_stop COMMAND sh -c [[
  if [ -f "$0" ]; then rm -f "$0" && "$1" -k; fi]] ${wine_started} ${wineserver_program})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}")
set(test_properties FIXTURES_REQUIRED wine)
set(discovery_mode PRE_TEST)

# The tests are listed when ctest starts, one program after another: listed
# as each is built, several wine processes at once would race to create the
# prefix.  The listing comes before any test, so before the fixture: when a
# listing is due, a file included ahead of the listings starts a server,
# and creates the prefix, with their output out of sight; the server ends
# by itself a few seconds after the last listing, whatever ctest did.
set(wine_listing ${CMAKE_CURRENT_BINARY_DIR}/wine-listing.cmake)
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${wine_listing})

# Deferred to the end of the directory, when the listings are known:
# gtest_discover_tests names them TARGET[N]_include.cmake, and each writes
# TARGET[N]_tests.cmake when it has run; with a multi-config generator,
# TARGET[N]_include-CONFIG.cmake writes TARGET[N]_tests-CONFIG.cmake, and so
# this file is one for each configuration too.
function(wine_write_listing)
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  set(config "")
  if(multi_config)
    set(config "-$<CONFIG>")
  endif()
  get_property(includes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  set(due "NOT EXISTS \"${WINE_PREFIX}/system.reg\"")
  foreach(include IN LISTS includes)
    if(include MATCHES "/([^/]+)(\\[[0-9]+\\])_include\\.cmake$")
      set(target ${CMAKE_MATCH_1})
      string(REGEX REPLACE "_include\\.cmake$" "_tests${config}.cmake" tests "${include}")
      string(REGEX REPLACE "_include\\.cmake$" "_include${config}.cmake" listing "${include}")
      string(APPEND due " OR\n   NOT EXISTS \"${tests}\" OR\n   NOT \"${tests}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\""
                        " OR\n   NOT \"${tests}\" IS_NEWER_THAN \"${listing}\"")
    endif()
  endforeach()
  list(JOIN wine_environment "\" \"" environment)
  set(run "\"${CMAKE_COMMAND}\" -E env \"${environment}\"")
  set(content "if(${due})
  file(MAKE_DIRECTORY \"${WINE_PREFIX}\")
  execute_process(COMMAND ${run} \"${wineserver_program}\" -p5
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  execute_process(COMMAND ${run} \"${wine_program}\" wineboot --init
                  INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endif()
")
  if(multi_config)
    string(REGEX REPLACE "[.]cmake$" "" base ${wine_listing})
    foreach(type IN LISTS CMAKE_CONFIGURATION_TYPES)
      file(GENERATE OUTPUT ${base}-${type}.cmake CONTENT "${content}" CONDITION $<CONFIG:${type}>)
    endforeach()
    file(WRITE ${wine_listing} "include(\"${base}-\${CTEST_CONFIGURATION_TYPE}.cmake\" OPTIONAL)\n")
  else()
    file(GENERATE OUTPUT ${wine_listing} CONTENT "${content}")
  endif()
endfunction()
cmake_language(DEFER CALL wine_write_listing)
