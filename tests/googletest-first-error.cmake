# cmake -DSOURCE=DIR -DBUILD=DIR -DCASE=none|empty|hash -P
# googletest-first-error.cmake: configuring the dev preset in BUILD, where
# GoogleTest is not installed (CMAKE_DISABLE_FIND_PACKAGE_GTest) and its
# sources cannot be had, fails with the project's message as its first
# error: no archive at the address given (none), a source directory that
# holds no sources (empty), an archive of another hash (hash).
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD}/empty)
if(CASE STREQUAL "none")
  set(settings -DGOOGLETEST_ARCHIVE=file://${BUILD}/no-such-archive.tar.gz)
elseif(CASE STREQUAL "empty")
  set(settings -DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=${BUILD}/empty)
elseif(CASE STREQUAL "hash")
  file(ARCHIVE_CREATE OUTPUT ${BUILD}/other.tar.gz PATHS ${BUILD}/empty FORMAT gnutar
       COMPRESSION GZip)
  string(REPEAT 0 64 zeros)
  set(settings -DGOOGLETEST_ARCHIVE=${BUILD}/other.tar.gz -DGOOGLETEST_SHA256=${zeros})
else()
  message(FATAL_ERROR "googletest-first-error.cmake: no case ${CASE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --preset dev -B ${BUILD}/tree
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON ${settings}
                WORKING_DIRECTORY ${SOURCE} OUTPUT_VARIABLE output ERROR_VARIABLE output
                RESULT_VARIABLE status)
if(status EQUAL 0)
  message(FATAL_ERROR "The dev preset configured without GoogleTest (${CASE}):\n${output}")
endif()
string(FIND "${output}" "CMake Error" at)
set(first "")
if(NOT at EQUAL -1)
  string(SUBSTRING "${output}" ${at} 400 first)
endif()
if(NOT first MATCHES "GoogleTest was not found")
  message(FATAL_ERROR "The first error is not the project's \"GoogleTest was not found\":\n"
                      "${output}")
endif()
file(REMOVE_RECURSE ${BUILD})
