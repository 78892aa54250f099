# 64-bit Windows console programs, cross-compiled with mingw-w64 and run
# under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: GoogleTest needs std::mutex, which the win32
# model's libstdc++ lacks.  GoogleTest's project() enables C too.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
# CMake's own message for a missing compiler names no package.
foreach(compiler ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER})
  # find_program() keeps a result it already has.
  unset(mingw_w64_compiler)
  find_program(mingw_w64_compiler ${compiler} NO_CACHE)
  if(NOT mingw_w64_compiler)
    message(FATAL_ERROR "There is no ${compiler}: the Windows build wants mingw-w64's "
                        "compilers (Debian and Ubuntu: apt-get install g++-mingw-w64-x86-64).")
  endif()
endforeach()
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and test discovery run the .exe files through this.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
