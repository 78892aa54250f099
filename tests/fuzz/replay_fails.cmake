# cmake -DREPLAY=... -DINPUTS=a;b -DUNREADABLE=a -P replay_fails.cmake
#
# The replay fails on an input it cannot read, and names it, whatever
# inputs it is given besides.
execute_process(COMMAND ${REPLAY} ${INPUTS} RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "lifomenu_replay passed ${UNREADABLE}, which it cannot read:\n${out}${err}")
endif()
string(FIND "${err}" "lifomenu_replay: cannot read ${UNREADABLE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "lifomenu_replay failed (${result}) without naming ${UNREADABLE}:\n${out}${err}")
endif()
