# GoogleTest: the installed one, else its sources: the directory
# FETCHCONTENT_SOURCE_DIR_GOOGLETEST names (Debian's googletest package puts
# one in /usr/src/googletest), or the archive GOOGLETEST_ARCHIVE names, a URL
# or a local file, with its SHA-256 in GOOGLETEST_SHA256.  By default that is
# the pinned release, downloaded.  Included where the tests are declared:
# its targets and options belong to that directory.  Not named
# googletest.cmake: on a case-insensitive file system, include(GoogleTest)
# would find it in place of CMake's own module.
set(googletest_release 1.12.1)
set(googletest_release_archive
    https://github.com/google/googletest/archive/refs/tags/release-${googletest_release}.tar.gz)
set(googletest_release_sha256 81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2)

find_package(GTest QUIET)
if(GTest_FOUND)
  # Read here so that CMake does not call a copy of the sources, kept for
  # machines without an installed GoogleTest, unused.
  if(FETCHCONTENT_SOURCE_DIR_GOOGLETEST)
    message(STATUS "GoogleTest is installed; its sources in ${FETCHCONTENT_SOURCE_DIR_GOOGLETEST} are not needed")
  endif()
  return()
endif()

set(GOOGLETEST_ARCHIVE ${googletest_release_archive}
    CACHE STRING "GoogleTest's sources as a .tar.gz or .zip: a URL, or a file (relative to the source tree)")
set(GOOGLETEST_SHA256 ${googletest_release_sha256}
    CACHE STRING "The SHA-256 of GOOGLETEST_ARCHIVE")
set(archive "${GOOGLETEST_ARCHIVE}")
if(NOT archive MATCHES "://")
  get_filename_component(archive "${archive}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
endif()
# file(SHA256) gives lower case.
string(TOLOWER "${GOOGLETEST_SHA256}" sha256_wanted)

if(CMAKE_CROSSCOMPILING)
  set(help "A cross build cannot use the build machine's GoogleTest: point")
else()
  string(CONCAT help "Install it (Debian and Ubuntu: libgtest-dev; MSYS2: "
         "mingw-w64-ucrt-x86_64-gtest; vcpkg: gtest), or point")
endif()
string(APPEND help
  " FETCHCONTENT_SOURCE_DIR_GOOGLETEST at a copy of its sources, such as "
  "/usr/src/googletest from Debian's googletest package, or "
  "GOOGLETEST_ARCHIVE at an archive of them and GOOGLETEST_SHA256 at its SHA-256.")

if(FETCHCONTENT_SOURCE_DIR_GOOGLETEST)
  # FetchContent's own message for a missing directory names neither the
  # package nor the other ways.
  if(NOT EXISTS "${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}/CMakeLists.txt")
    message(FATAL_ERROR
      "GoogleTest was not found and its sources are not in "
      "${FETCHCONTENT_SOURCE_DIR_GOOGLETEST}, where FETCHCONTENT_SOURCE_DIR_GOOGLETEST points.\n"
      "Install Debian's googletest package for /usr/src/googletest, point the variable "
      "at a copy of GoogleTest's sources, or set it empty "
      "(-DFETCHCONTENT_SOURCE_DIR_GOOGLETEST=) to have GOOGLETEST_ARCHIVE used instead.")
  endif()
else()
  set(reason "")
  set(downloaded "")
  if(NOT EXISTS "${archive}" AND NOT GOOGLETEST_ARCHIVE MATCHES "://")
    set(reason "are not at ${archive}")
  elseif(NOT EXISTS "${archive}")
    # Downloaded without EXPECTED_HASH and checked below: with it, a failed
    # download is first reported as a wrong hash, that of an empty file.
    get_filename_component(name "${GOOGLETEST_ARCHIVE}" NAME)
    set(archive ${CMAKE_BINARY_DIR}/_deps/${name})
    set(downloaded ${archive})
    set(sha256 "")
    if(EXISTS ${archive})
      file(SHA256 ${archive} sha256)
    endif()
    if(NOT sha256 STREQUAL sha256_wanted)
      file(DOWNLOAD "${GOOGLETEST_ARCHIVE}" ${archive} STATUS status)
      list(GET status 0 code)
      if(NOT code EQUAL 0)
        list(GET status 1 reason)
        set(reason "could not be downloaded from ${GOOGLETEST_ARCHIVE} (${reason})")
      endif()
    endif()
  endif()
  if(NOT reason)
    file(SHA256 ${archive} sha256)
    if(downloaded)
      set(where "downloaded from ${GOOGLETEST_ARCHIVE} (and removed again)")
    else()
      set(where "in ${archive}")
    endif()
    if(GOOGLETEST_SHA256 STREQUAL "")
      set(reason "${where} have the SHA-256 ${sha256}, and GOOGLETEST_SHA256 is empty")
    elseif(sha256_wanted STREQUAL googletest_release_sha256 AND
           NOT GOOGLETEST_ARCHIVE STREQUAL googletest_release_archive)
      string(CONCAT reason "${where} have the SHA-256 ${sha256}, not ${GOOGLETEST_SHA256}, "
             "that of release ${googletest_release}'s archive, which GOOGLETEST_SHA256 "
             "still names: set it to the SHA-256 of the archive that GOOGLETEST_ARCHIVE names")
    elseif(NOT sha256 STREQUAL sha256_wanted)
      set(reason "${where} have the SHA-256 ${sha256}, not ${GOOGLETEST_SHA256}")
    endif()
  endif()
  if(reason)
    if(downloaded)
      file(REMOVE ${downloaded})
    endif()
    message(FATAL_ERROR "GoogleTest was not found and its sources ${reason}.\n${help}")
  endif()
endif()

include(FetchContent)
# No SYSTEM here: CMake 3.25.1 takes it for part of URL_HASH.  The targets'
# SYSTEM property below does its work.
FetchContent_Declare(googletest URL ${archive} URL_HASH SHA256=${sha256_wanted})
# The tests' runtime, not GoogleTest's static one, as its guide asks.
set(gtest_force_shared_crt ON CACHE BOOL "")
set(BUILD_GMOCK OFF CACHE BOOL "")
set(INSTALL_GTEST OFF CACHE BOOL "")
# GoogleTest is built with its own warning flags, not the project's (they
# are on project_warnings, which it does not link), and never with warnings
# as errors: the CI presets' are for our code.  On MSVC it adds -WX of its
# own.
FetchContent_MakeAvailable(googletest)
foreach(target gtest gtest_main)
  get_target_property(flags ${target} COMPILE_FLAGS)
  if(flags)
    string(REGEX REPLACE "(^| )[-/]WX( |$)" " " flags "${flags}")
    set_target_properties(${target} PROPERTIES COMPILE_FLAGS "${flags}")
  endif()
  # SYSTEM: the warnings its headers give in our tests are not ours either.
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF SYSTEM ON)
endforeach()
