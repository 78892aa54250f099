# cmake -DWINE=... -DPREFIX=... -P wine-prefix.cmake: makes the wine prefix
# PREFIX, if it is not made yet, with wine's messages kept out of the
# benchmark's output.  WINE is the command that starts a wine process of
# that prefix, its words split by "|".  Its streams are files, not pipes: the services that the
# first start leaves running keep them.
if(EXISTS ${PREFIX}/system.reg)
  return()
endif()
string(REPLACE "|" ";" wine "${WINE}")
message("Making the wine prefix ${PREFIX}, once")
execute_process(COMMAND ${wine} wineboot --init RESULT_VARIABLE result
                OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wine could not make the prefix ${PREFIX} (${result})")
endif()
