# cmake -DCTEST=ctest -DBUILD=DIR -DCONFIG=NAME -P listing-width.cmake: no
# test of the build tree DIR has a name of more than 76 characters, which
# keeps the listing of a run within 120 columns: ctest pads each name to the
# longest, and adds some 44 columns of counts, dots, status and time.
#
# ctest -N writes a LastTest.log of its own: listed in the build tree it
# would empty the one of the run this test is part of, which holds each
# check's output.  So the tree's test files are listed from a copy.
# Not through links: a wine prefix in the tree has z: lead to /.
cmake_policy(SET CMP0009 NEW)
set(copy ${BUILD}/Testing/listing-width)
file(REMOVE_RECURSE ${copy})
file(GLOB_RECURSE files RELATIVE ${BUILD} ${BUILD}/CTestTestfile.cmake)
foreach(file IN LISTS files)
  get_filename_component(dir ${copy}/${file} DIRECTORY)
  file(COPY ${BUILD}/${file} DESTINATION ${dir})
endforeach()
set(log ${BUILD}/Testing/Temporary/LastTest.log)
set(before 0)
if(EXISTS ${log})
  file(SIZE ${log} before)
endif()
execute_process(COMMAND ${CTEST} --test-dir ${copy} -N -C "${CONFIG}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
file(REMOVE_RECURSE ${copy})
if(EXISTS ${log})
  file(SIZE ${log} after)
  if(after LESS before)
    message(FATAL_ERROR "Listing the tests cut ${log} from ${before} to ${after} bytes")
  endif()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N in ${BUILD}: ${status}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*" lines "${listing}")
if(NOT lines)
  message(FATAL_ERROR "ctest -N lists no tests in ${BUILD}")
endif()
set(long "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^Test +#[0-9]+: " "" name "${line}")
  string(LENGTH "${name}" length)
  if(length GREATER 76)
    string(APPEND long "\n  ${name} (${length})")
  endif()
endforeach()
if(long)
  message(FATAL_ERROR "Test names longer than 76 characters, which widen the listing past "
                      "120 columns:${long}")
endif()
