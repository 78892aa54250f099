# cmake -DCMAKE=... -DSOURCE=... -DTREE=... -DFUZZER=... -DFOUND=... -DSCRATCH=...
#       -P documented_commands.cmake
#
# Every command of the "### Fuzzing" section of SOURCE/doc/testing.md works
# as written from the project's root, in order.  The cmake and ctest ones
# would build this very tree: their presets are those that SOURCE has, and
# the variables they set are this tree's.  The others run in SCRATCH, laid
# out as the project's root with this tree, FUZZER and FOUND, as
# build/fuzz: bin/ is the tree's, the findings a stand-in (a kept input, so
# that replaying it passes), the corpus and dictionary copies.

cmake_minimum_required(VERSION 3.25)

# The commands: each line of the section's shell blocks, a line that a
# backslash continues joined with the next, without comments.
file(READ ${SOURCE}/doc/testing.md text)
string(REPLACE "\r" "" text "${text}")
string(REGEX REPLACE " *\\\\\n *" " " text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(commands "")
set(within FALSE)
set(fenced FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^##+ ")
    set(within FALSE)
    if(line STREQUAL "### Fuzzing")
      set(within TRUE)
    endif()
  elseif(within AND line MATCHES "^```")
    if(fenced)
      set(fenced FALSE)
    else()
      set(fenced TRUE)
    endif()
  elseif(within AND fenced)
    string(REGEX REPLACE " +# .*$" "" line "${line}")
    string(STRIP "${line}" line)
    list(APPEND commands "${line}")
  endif()
endforeach()
if(NOT commands)
  message(FATAL_ERROR "${SOURCE}/doc/testing.md has no commands under \"### Fuzzing\"")
endif()

# The presets of each kind, as cmake lists them beside CMakePresets.json.
execute_process(COMMAND ${CMAKE} --list-presets=all WORKING_DIRECTORY ${SOURCE}
                OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --list-presets=all fails in ${SOURCE}")
endif()
string(REPLACE "\n" ";" listing "${listing}")
foreach(line IN LISTS listing)
  if(line MATCHES "^Available ([a-z]+) presets:")
    set(kind ${CMAKE_MATCH_1})
    set(presets_${kind} "")
  elseif(line MATCHES "^  \"([^\"]+)\"")
    list(APPEND presets_${kind} ${CMAKE_MATCH_1})
  endif()
endforeach()
file(READ ${TREE}/CMakeCache.txt cache)

# The scratch root.
if(NOT FUZZER STREQUAL "${TREE}/bin/lifomenu_fuzz" OR
   NOT FOUND STREQUAL "${TREE}/tests/fuzz/fuzzing/found")
  message(FATAL_ERROR "The fuzzer ${FUZZER} or its findings ${FOUND} are not where the "
                      "commands look for them in a tree")
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/tests/fuzz ${SCRATCH}/build/fuzz/tests/fuzz/fuzzing/found)
file(COPY ${SOURCE}/tests/fuzz/corpus ${SOURCE}/tests/fuzz/lifomenu.dict
     DESTINATION ${SCRATCH}/tests/fuzz)
file(CREATE_LINK ${TREE}/bin ${SCRATCH}/build/fuzz/bin SYMBOLIC)
file(GLOB kept ${SOURCE}/tests/fuzz/corpus/*)
list(GET kept 0 kept)
file(COPY_FILE ${kept} ${SCRATCH}/build/fuzz/tests/fuzz/fuzzing/found/crash-stand-in)

foreach(command IN LISTS commands)
  message("$ ${command}")
  if(NOT command MATCHES "^(cmake|ctest) ")
    execute_process(COMMAND sh -c "${command}" WORKING_DIRECTORY ${SCRATCH}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      string(LENGTH "${out}" length)
      if(length GREATER 4000)
        math(EXPR from "${length} - 4000")
        string(SUBSTRING "${out}" ${from} -1 out)
      endif()
      message(FATAL_ERROR "${out}\nThe command fails (${result}): ${command}")
    endif()
    continue()
  endif()
  string(REPLACE " && " ";" parts "${command}")
  foreach(part IN LISTS parts)
    if(part MATCHES "^cmake --workflow --preset ([a-z0-9-]+)$")
      set(kind workflow)
      set(name ${CMAKE_MATCH_1})
    elseif(part MATCHES "^cmake --build --preset ([a-z0-9-]+)$")
      set(kind build)
      set(name ${CMAKE_MATCH_1})
    elseif(part MATCHES "^ctest --preset ([a-z0-9-]+)$")
      set(kind test)
      set(name ${CMAKE_MATCH_1})
    elseif(part MATCHES "^cmake --preset ([a-z0-9-]+)(( -D[A-Z_]+=[^ ]+)*)$")
      set(kind configure)
      set(name ${CMAKE_MATCH_1})
      string(REGEX MATCHALL "-D[A-Z_]+=" variables "${CMAKE_MATCH_2}")
      foreach(variable IN LISTS variables)
        string(REGEX REPLACE "^-D(.*)=$" "\\1" variable "${variable}")
        if(NOT cache MATCHES "\n${variable}:")
          message(FATAL_ERROR "The command sets ${variable}, which the tree has not: ${command}")
        endif()
      endforeach()
    else()
      message(FATAL_ERROR "A cmake or ctest command of a form not checked here: ${part}")
    endif()
    if(NOT name IN_LIST presets_${kind})
      message(FATAL_ERROR "No ${kind} preset ${name}, which the command names: ${command}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
