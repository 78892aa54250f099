# cmake -DFIXTURE=... -DOBJECTS=... -DRUNS=... -DOTHER_RUNS=... -DOTHER=...
#       -DSTATUS=... -DGCOVR=... -P report.cmake
#
# Runs FIXTURE once for each of RUNS, split by "|" ("a,b": those
# arguments; "-": none), from no counts, then the report GCOVR, which must
# end with exit status STATUS.  Unless OTHER_RUNS is "none", another build
# tree stands meanwhile at OTHER, with the counts of those runs and a wine
# prefix whose z: is the root.

# runs(LIST): FIXTURE run so, from no counts.
function(runs list)
  file(GLOB counts ${OBJECTS}/*.gcda)
  if(counts)
    file(REMOVE ${counts})
  endif()
  string(REPLACE "|" ";" runs "${list}")
  foreach(run IN LISTS runs)
    string(REPLACE "," ";" arguments "${run}")
    if(run STREQUAL "-")
      set(arguments "")
    endif()
    execute_process(COMMAND ${FIXTURE} ${arguments} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "The fixture ${FIXTURE} failed (${result}) with: ${arguments}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${OTHER})
if(NOT OTHER_RUNS STREQUAL "none")
  runs("${OTHER_RUNS}")
  file(MAKE_DIRECTORY ${OTHER}/wine/dosdevices)
  file(COPY ${OBJECTS} DESTINATION ${OTHER})
  file(CREATE_LINK / ${OTHER}/wine/dosdevices/z: SYMBOLIC)
endif()
runs("${RUNS}")
execute_process(COMMAND ${GCOVR} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out
                TIMEOUT 60)
file(REMOVE_RECURSE ${OTHER})
message("${out}")
if(NOT result STREQUAL STATUS)
  message(FATAL_ERROR "The report ended with ${result}, not ${STATUS}")
endif()
