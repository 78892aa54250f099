# The wine fixture: Windows tests run under wine from a cross build, and
# each build tree has a wine prefix of its own, WINE_PREFIX, so that neither
# the tests nor their listing ever touch the user's ~/.wine, whatever runs
# ctest.  Its scripts are beside this file.  Sets test_properties and
# discovery_mode for gtest_discover_tests.
set(test_properties "")
set(discovery_mode POST_BUILD)

# The fixture's own promises, with stand-ins for wine, its server and the
# programs, in a prefix of their own: any Linux host runs them, wine or
# none.  What a test left running fails the cleanup, which names and ends
# it; a lost start is tried again, and only that; only the prefix's servers
# are taken for servers; the cleanup waits for the server to go, and fails
# if it stays; and what a server or a boot keeps holds none of the streams
# of wine-run.sh, which end with the program.
set(fixture_test ${CMAKE_CURRENT_LIST_DIR}/wine-fixture-test.sh)
if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
  foreach(case IN ITEMS
          "wine-stop.FailsOnWhatATestLeftRunning leftover"
          "wine-run.StartsAgainAProgramThatWineLost retry"
          "wine-run.StartsOnceAProgramThatWineDidNotLose once"
          "wine-servers.NamesThePrefixsServersOnly servers"
          "wine-stop.WaitsForTheServerAndFailsIfItStays lingering"
          "wine-run.KeepsItsStreamsFromTheServer streams")
    string(REPLACE " " ";" case ${case})
    list(GET case 0 name)
    list(GET case 1 argument)
    add_test(NAME harness/${name} COMMAND sh ${fixture_test} ${argument})
    set_tests_properties(harness/${name} PROPERTIES TIMEOUT 60)
  endforeach()
endif()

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
include(wine)
wine_environment(wine_environment ${WINE_PREFIX} ${CMAKE_CURRENT_LIST_DIR}/wine.env)
set(wine_arguments ${CMAKE_CROSSCOMPILING_EMULATOR})
list(REMOVE_AT wine_arguments 0)

# Every wine process of the tests, and of their listing, starts through
# wine-run.sh, which first makes sure of a server that holds none of their
# output streams; the fixture's cleanup, wine-stop.sh, ends what the tests
# left running and a server that wine-run.sh started.  That one also ends
# by itself seconds after its last program, should a run be interrupted.
set(wine_marker ${CMAKE_CURRENT_BINARY_DIR}/wine-server-started)
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env ${wine_environment}
    sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${wine_marker} ${wineserver_program} ${wine_program}
    ${wine_arguments})
add_test(NAME harness/wine-start COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh
         ${wine_marker} ${wineserver_program} ${wine_program})
add_test(NAME harness/wine-stop COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/wine-stop.sh
         ${wine_marker} ${wineserver_program})
# Starting may make the prefix, which takes its time on a busy machine.
set_tests_properties(harness/wine-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180
                     ENVIRONMENT "${wine_environment}")
set_tests_properties(harness/wine-stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60
                     ENVIRONMENT "${wine_environment}")
set(test_properties FIXTURES_REQUIRED wine)
# The fixture's own promises with wine: once the tests' server is
# stopped, one that wine-run.sh starts afresh holds none of the streams of
# what started it, and the cleanup stops it at once.
add_test(NAME harness/wine-start.LeavesTheStreamsFree
         COMMAND sh ${fixture_test} cold-start ${wineserver_program} ${wine_program})
set_tests_properties(harness/wine-start.LeavesTheStreamsFree PROPERTIES
                     FIXTURES_CLEANUP wine DEPENDS harness/wine-stop TIMEOUT 180
                     ENVIRONMENT "${wine_environment}" SKIP_REGULAR_EXPRESSION "skipped: ")
# The tests are listed when ctest starts, one program after another: listed
# as each is built, several wine processes at once would race to make the
# prefix.
set(discovery_mode PRE_TEST)
