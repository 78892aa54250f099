# cmake -DPAGE=page -DFORMAT=gz|html|txt -DTOOL=program -DSCRATCH=dir
# -DGENERATOR=name [-DMAKE_PROGRAM=program] -P rebuild.cmake: a copy of
# PAGE, built alone in SCRATCH as the pages are, is rendered again by the
# next build once it is edited.
cmake_path(GET PAGE FILENAME name)
if(FORMAT STREQUAL "gz")
  set(out ${SCRATCH}/build/${name}.gz)
else()
  string(REGEX REPLACE "[.]1$" ".${FORMAT}" out ${SCRATCH}/build/${name})
endif()

# run(WHAT COMMAND...): COMMAND, which must succeed.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

# rendered(VAR): the text of the rendered page.
function(rendered var)
  if(FORMAT STREQUAL "gz")
    execute_process(COMMAND ${TOOL} -dc ${out} OUTPUT_VARIABLE text)
  else()
    file(READ ${out} text)
  endif()
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${PAGE} DESTINATION ${SCRATCH})
set(copy ${SCRATCH}/${name})
set(configure ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/rebuild -B ${SCRATCH}/build -G ${GENERATOR}
    -DMODULES=${CMAKE_CURRENT_LIST_DIR}/../../cmake -DPAGE=${copy} -DFORMAT=${FORMAT} -DTOOL=${TOOL})
if(MAKE_PROGRAM)
  list(APPEND configure -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM})
endif()
run("configuring the page's build" ${configure})
run("the first build" ${CMAKE_COMMAND} --build ${SCRATCH}/build)

# One word, which no format breaks.
set(edit EditedAfterTheBuild)
rendered(text)
string(FIND "${text}" ${edit} at)
if(NOT at EQUAL -1 OR text STREQUAL "")
  message(FATAL_ERROR "${out} is empty, or has the edit before it is made")
endif()
# Later than the rendering by more than a file system's clock step.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1)
file(READ ${copy} page)
string(REGEX REPLACE "\n[.]Nd [^\n]*" "\n.Nd ${edit}" page "${page}")
file(WRITE ${copy} "${page}")
run("the build after the edit" ${CMAKE_COMMAND} --build ${SCRATCH}/build)
rendered(text)
string(FIND "${text}" ${edit} at)
if(at EQUAL -1)
  message(FATAL_ERROR "${out} was not rendered again once ${copy} was edited")
endif()
file(REMOVE_RECURSE ${SCRATCH})
