# PACKAGE_FLAGS: the programs as the release packages ship them, built with
# the hardening that Debian's dpkg-buildflags gives its release packages
# (hardening=+all: stack protector, fortified calls, read-only relocations
# bound at start, position-independent), and with no path of this machine
# in them, so that any build tree gives the same bytes.
option(PACKAGE_FLAGS "Build with the release packages' hardening and without build paths" OFF)
if(NOT PACKAGE_FLAGS OR MSVC)
  return()
endif()

add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
# ELF systems only: mingw-w64 has its stack protector and fortified calls
# in a library of their own, and PE knows no relocations bound at start.
if(NOT WIN32 AND NOT APPLE)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
