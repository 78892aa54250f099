# cmake -DCTEST=ctest -DBUILD=DIR -DCONFIG=NAME -P listing-width.cmake: no
# test of the build tree DIR has a name of more than 76 characters, which
# keeps the listing of a run within 120 columns: ctest pads each name to the
# longest, and adds some 44 columns of counts, dots, status and time.
execute_process(COMMAND ${CTEST} --test-dir ${BUILD} -N -C "${CONFIG}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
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
