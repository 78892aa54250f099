# SANITIZE: each compiler's own sanitizers, for everything linked together:
# MSVC's standard library checks that all its objects agree on
# AddressSanitizer.  MSVC has only AddressSanitizer, and mingw-w64's g++ has
# no sanitizer runtime, so there undefined behaviour traps instead.
option(SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# runtime_unlinked(CHECK WHAT): a FATAL_ERROR that WHAT does not link, with
# the package that brings it: clang's runtimes are a package of their own,
# for each release of clang.  The check CHECK is made again next time.
function(runtime_unlinked check what)
  unset(${check} CACHE)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
    set(package "apt-get install libclang-rt-${major}-dev")
  else()
    set(package "install its runtime libraries")
  endif()
  message(FATAL_ERROR "${what} of ${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} "
                      "${CMAKE_CXX_COMPILER_VERSION}) do not link (Debian and Ubuntu: ${package}).")
endfunction()

if(NOT SANITIZE)
  return()
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
  # link.exe finds the runtime from the objects.
  add_compile_options(/fsanitize=address)
elseif(MSVC)
  # clang-cl.  CMake links with the linker itself, not through the
  # compiler, so the runtime the compiler would add when linking is asked
  # of it (its names differ between LLVM releases) and named here.  /MD:
  # the DLL runtime, CMake's default.
  add_compile_options(/fsanitize=address)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} /fsanitize=address /MD "-###" probe.obj
                  OUTPUT_QUIET ERROR_VARIABLE link_line)
  string(REGEX MATCHALL [["[^"]*(clang_rt|__asan|libpath:[^"]*clang)[^"]*"]] runtime "${link_line}")
  string(REPLACE [["]] "" runtime "${runtime}")
  string(REPLACE [[\\]] "/" runtime "${runtime}")
  if(NOT runtime)
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} names no AddressSanitizer runtime")
  endif()
  add_link_options(${runtime})
elseif(MINGW AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fsanitize=undefined -fsanitize-undefined-trap-on-error)
else()
  # Found out now, not at the first link.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS -fsanitize=address,undefined)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=address,undefined)
  check_cxx_source_compiles("int main() { return 0; }" SANITIZERS_LINK)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT SANITIZERS_LINK)
    runtime_unlinked(SANITIZERS_LINK "The AddressSanitizer and UndefinedBehaviorSanitizer runtimes")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
