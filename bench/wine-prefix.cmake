# cmake -DWINE=wine -P wine-prefix.cmake, with WINEPREFIX and the rest of
# cmake/wine.env set: makes the prefix, if it is not made yet, with wine's
# messages kept out of the benchmark's output.  Its streams are files, not
# pipes: the services that the first start leaves running keep them.
if(EXISTS $ENV{WINEPREFIX}/system.reg)
  return()
endif()
message("Making the wine prefix $ENV{WINEPREFIX}, once")
execute_process(COMMAND ${WINE} wineboot --init RESULT_VARIABLE result
                OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wine could not make the prefix $ENV{WINEPREFIX} (${result})")
endif()
