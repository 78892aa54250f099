# cmake -DFUZZER=... -DCORPUS=... -DWORK=... -DSECONDS=... -P fuzz_for_a_while.cmake
#
# Fuzzes for SECONDS from a fresh copy of the kept corpus in WORK, and fails
# on anything the fuzzer found: a crash, a sanitizer's report, a difference
# from the model, an input slower than 10 s or one that takes too much
# memory.  The fuzzer's log is WORK/fuzz.log; the input that shows a fault
# stays in WORK/found/, and is printed.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/found)
file(GLOB kept ${CORPUS}/*)
file(COPY ${kept} DESTINATION ${WORK}/corpus)
execute_process(COMMAND ${FUZZER} ${WORK}/corpus -max_total_time=${SECONDS} -timeout=10
                        -rss_limit_mb=4096 -artifact_prefix=${WORK}/found/ -print_final_stats=1
                RESULT_VARIABLE result OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log)
file(READ ${WORK}/fuzz.log log)
file(GLOB found ${WORK}/found/crash-* ${WORK}/found/timeout-* ${WORK}/found/oom-*
     ${WORK}/found/leak-*)
# The log's end: the fuzzer's totals, and after a fault its report, the
# sanitizer's and the fuzzer's account of the input.
if(result EQUAL 0 AND NOT found)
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
if(result EQUAL 0 AND NOT found)
  return()
endif()
foreach(input IN LISTS found)
  file(READ ${input} bytes HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
  message("The input that shows it, ${input}, in hexadecimal:\n${bytes}\n"
          "Run it again with: ${FUZZER} ${input}")
endforeach()
message(FATAL_ERROR "The fuzzer found a fault (exit status ${result}); its log is ${WORK}/fuzz.log")
