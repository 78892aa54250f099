# cmake -DSOURCE=DIR -DBUILD=DIR -DSUFFIX=.exe -P quick-start.cmake: the
# README's quick start, the release preset's build, made in BUILD, leaves
# the three programs alone in its bin (the benchmark's beside its files).
file(REMOVE_RECURSE ${BUILD})
foreach(step "--preset;release;-B;${BUILD}" "--build;${BUILD}")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} WORKING_DIRECTORY ${SOURCE}
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake ${step}: ${status}\n${output}")
  endif()
endforeach()
file(GLOB bin RELATIVE ${BUILD}/bin ${BUILD}/bin/*)
list(SORT bin)
set(want argtally${SUFFIX} framepeek${SUFFIX} lifomenu${SUFFIX})
if(NOT bin STREQUAL want)
  message(FATAL_ERROR "The release build's bin holds \"${bin}\", not the three programs alone")
endif()
file(REMOVE_RECURSE ${BUILD})
