# Release packages, made by cpack or the package workflow presets: a .tar.gz
# and, with Debian's tools, a .deb on Linux; a .zip for Windows, on Windows
# or cross-compiled.  Included after the install rules: the packages hold
# what they install.  The cpack hooks and the changelog script are in
# packaging/, with what the packages say.
include(pages)

set(CPACK_PACKAGE_NAME console-basics)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "console-basics maintainers <maintainers@example.invalid>"
    CACHE STRING "Maintainer of the .deb, as Name <address>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "three small console programs that show basic program behaviour")
# The .deb's long description, in lines as they are shown.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
lifomenu runs a numbered menu over a stack of up to 256 integers, framepeek
prints the addresses and sizes of four local variables of its main, and
argtally prints two fixed values and the number of its arguments.
No licence has been chosen for these programs yet; none comes with them.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack-project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack-staged.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cpack-built.cmake)
set(CPACK_SOURCE_TREE ${PROJECT_SOURCE_DIR})
# For a tree without history: 2026-01-01 00:00 UTC.
set(CPACK_FIXED_TIME 1767225600)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git(/|$)" "/build/" "/CMakeUserPresets[.]json$")

# The changelog's newest release is the version that the project builds
# (an Unreleased section above it is none).
set(changelog_source ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${changelog_source} changelog_head REGEX "^## [0-9]" LIMIT_COUNT 1)
string(REPLACE "." "[.]" version_pattern ${PROJECT_VERSION})
if(NOT changelog_head MATCHES "^## ${version_pattern} - ")
  message(FATAL_ERROR "CHANGELOG.md's newest release is \"${changelog_head}\", "
                      "not version ${PROJECT_VERSION} of project()")
endif()
# And the README names it.
file(STRINGS ${PROJECT_SOURCE_DIR}/README.md readme_version REGEX "^This is version ")
if(NOT readme_version MATCHES "^This is version ${version_pattern}[^.0-9]")
  message(FATAL_ERROR "README.md says \"${readme_version}\", not version ${PROJECT_VERSION}")
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # MSVC's programs need its runtime DLLs, which not every Windows has.
  # Only a Windows host knows where its Visual Studio keeps them; a cross
  # build from elsewhere packs the programs alone, and says so.
  if(MSVC AND CMAKE_HOST_WIN32)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
  elseif(MSVC)
    message(STATUS "The .zip holds no MSVC runtime DLLs: only a Windows host can find them")
  endif()
  # The changelog and the copyright beside the readme, with its CR LF line
  # ends; added to the .zip alone: cpack-staged.cmake.
  set(CPACK_PAPERS_DIR .)
  set(CPACK_PAPERS ${CMAKE_CURRENT_BINARY_DIR}/CHANGELOG.txt ${CMAKE_CURRENT_BINARY_DIR}/COPYRIGHT.txt)
  foreach(paper CHANGELOG.md packaging/copyright)
    file(READ ${PROJECT_SOURCE_DIR}/${paper} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
    list(POP_FRONT CPACK_PAPERS out)
    file(WRITE ${out} "${text}")
    list(APPEND CPACK_PAPERS ${out})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${paper})
  endforeach()
  set(system Windows)
  set(bin "bin\\")
  set(exe .exe)
  set(run ".\\bin\\argtally.exe")
  set(shell "a Command Prompt or PowerShell window")
  set(input_end "Ctrl-Z and Enter")
  set(needs "They run on 64-bit Windows.")
  if(page_format STREQUAL "html")
    set(readme_pages "The manual pages are in the doc folder, as HTML: open doc\\lifomenu.html,
for example, in a web browser.")
  elseif(page_format STREQUAL "txt")
    set(readme_pages "The manual pages are in the doc folder, as text: open doc\\lifomenu.txt,
for example, in Notepad.")
  endif()
else()
  set(CPACK_GENERATOR TGZ)
  set(system ${CMAKE_SYSTEM_NAME})
  set(bin bin/)
  set(exe "")
  set(run ./bin/argtally)
  set(shell "a terminal")
  set(input_end "Ctrl-D")
  # The C library's version is that of the newest symbol the programs
  # bind, known once they are built: cpack-staged.cmake puts it in.
  set(needs "They run on ${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_SYSTEM_NAME} with the GNU C library @glibc@ or later.")
  set(glibc "@glibc@")
  set(CPACK_ELF_OBJDUMP ${CMAKE_OBJDUMP})
  if(page_format STREQUAL "gz")
    set(readme_pages "The manual pages are in share/man/man1: man -l share/man/man1/lifomenu.1.gz,
for example, shows one.")
  elseif(page_format STREQUAL "man")
    set(readme_pages "The manual pages are in share/man/man1: man -l share/man/man1/lifomenu.1,
for example, shows one.")
  endif()

  # Where Debian keeps a package's changelog and copyright; lintian looks
  # for changelog.gz, as the version has no Debian revision.  The changelog
  # is Debian's form of CHANGELOG.md.
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
  add_custom_command(OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -DIN=${changelog_source} -DOUT=${changelog}
            -DPACKAGE=${CPACK_PACKAGE_NAME} -DMAINTAINER=${CPACK_PACKAGE_CONTACT}
            -P ${PROJECT_SOURCE_DIR}/packaging/debian-changelog.cmake
    DEPENDS ${changelog_source} ${PROJECT_SOURCE_DIR}/packaging/debian-changelog.cmake
    VERBATIM)
  if(GZIP)
    render_command(${changelog}.gz ${changelog} gz ${GZIP})
    set(changelog ${changelog}.gz)
  endif()
  add_custom_target(changelog ALL DEPENDS ${changelog})
  # Added to the packages alone, not installed: cpack-staged.cmake.
  set(CPACK_PAPERS_DIR ${doc_dir})
  set(CPACK_PAPERS ${changelog} ${PROJECT_SOURCE_DIR}/packaging/copyright)
  set(CPACK_DEB_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)

  # The .comment sections that stripping leaves; cpack-staged.cmake.
  if(CMAKE_OBJCOPY)
    set(CPACK_ELF_OBJCOPY ${CMAKE_OBJCOPY})
  endif()

  # dpkg-shlibdeps (dpkg-dev), with the help of file, finds the .deb's
  # Depends from the libraries the programs link; without dpkg CPack would
  # guess the architecture.
  find_program(DPKG dpkg)
  find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(FILE_COMMAND file)
  if(DPKG AND DPKG_SHLIBDEPS AND FILE_COMMAND)
    list(APPEND CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  else()
    message(STATUS "No .deb package: it wants dpkg, dpkg-shlibdeps (dpkg-dev) and file")
  endif()
endif()
if(NOT readme_pages)
  set(readme_pages "This package has no manual pages: the build that made it had no
tool to render them.")
endif()
# The readme of an unpacked archive, the same text for each system: CR LF
# on Windows, for Notepad before Windows 10 1809, whatever the checkout's
# line ends.
# configure_file() ends the template's lines so, not those inside a value,
# which keep the line ends of this file's checkout.
string(REPLACE "\r\n" "\n" readme_pages "${readme_pages}")
if(WIN32)
  set(readme_line_ends CRLF)
  string(REPLACE "\n" "\r\n" readme_pages "${readme_pages}")
else()
  set(readme_line_ends UNIX)
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in README.txt @ONLY
               NEWLINE_STYLE ${readme_line_ends})
# Added to the archives alone, not installed: cpack-staged.cmake.
set(CPACK_ARCHIVE_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)

include(CPack)
