# cmake -DFUZZER=... -DCORPUS=... -DDICT=... -DWORK=... -DSECONDS=... -P fuzz_for_a_while.cmake
#
# Fuzzes for SECONDS from a fresh copy of the kept corpus in WORK, with the
# dictionary DICT, and fails on anything the fuzzer found: a crash, a
# sanitizer's report, a difference from the model, an input slower than
# 10 s or one that takes too much memory; and on a run that did not fuzz
# for all of SECONDS, or without the dictionary.  The fuzzer's log is
# WORK/fuzz.log.  What it finds goes into WORK/found/, which no run
# empties: each finding is printed, with the command that runs it again,
# and those of earlier runs are listed.
file(REMOVE_RECURSE ${WORK}/corpus)
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/found)
file(GLOB earlier ${WORK}/found/*)
file(GLOB kept ${CORPUS}/*)
file(COPY ${kept} DESTINATION ${WORK}/corpus)
execute_process(COMMAND ${FUZZER} ${WORK}/corpus -dict=${DICT} -max_total_time=${SECONDS}
                        -timeout=10 -rss_limit_mb=4096 -artifact_prefix=${WORK}/found/
                        -print_final_stats=1
                RESULT_VARIABLE result OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log)
file(READ ${WORK}/fuzz.log log)
# Where the fuzzer wrote each input that shows a fault: the same fault
# found again overwrites the same file.
string(REGEX MATCHALL "Test unit written to [^\n]+" written "${log}")
set(found "")
foreach(line IN LISTS written)
  string(REGEX REPLACE "^Test unit written to " "" input "${line}")
  list(APPEND found ${input})
endforeach()
string(REGEX MATCH "Done [0-9]+ runs in ([0-9]+) second\\(s\\)" done "${log}")
set(fuzzed ${CMAKE_MATCH_1})
string(REGEX MATCH "Dictionary: [0-9]+ entries" dictionary "${log}")

# The log's end: the fuzzer's totals, and after a fault its report, the
# sanitizer's and the fuzzer's account of the input.
set(passed FALSE)
if(result EQUAL 0 AND NOT found)
  set(passed TRUE)
  set(tail 400)
else()
  set(tail 10000)
endif()
string(LENGTH "${log}" length)
if(length GREATER tail)
  math(EXPR from "${length} - ${tail}")
  string(SUBSTRING "${log}" ${from} -1 log)
  # From the first whole line.
  string(FIND "${log}" "\n" line_end)
  math(EXPR from "${line_end} + 1")
  string(SUBSTRING "${log}" ${from} -1 log)
endif()
message("${log}")
list(REMOVE_ITEM earlier ${found})
if(earlier)
  list(JOIN earlier "\n  " earlier)
  message("Found by earlier runs, kept in ${WORK}/found/:\n  ${earlier}")
endif()
if(passed)
  if(NOT dictionary)
    message(FATAL_ERROR "The fuzzer ran without its dictionary ${DICT}; its log is ${WORK}/fuzz.log")
  endif()
  # A run cut short, or counted in runs, fuzzes less than it says.
  if(fuzzed STREQUAL "" OR fuzzed LESS SECONDS)
    message(FATAL_ERROR "The fuzzer ran for ${fuzzed} s, not ${SECONDS} (${done}); "
                        "its log is ${WORK}/fuzz.log")
  endif()
  return()
endif()
foreach(input IN LISTS found)
  file(READ ${input} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  message("The input that shows it, ${input}, in hexadecimal:\n${bytes}\n"
          "Run it again with: ${FUZZER} ${input}")
endforeach()
message(FATAL_ERROR "The fuzzer found a fault (exit status ${result}); its log is ${WORK}/fuzz.log")
