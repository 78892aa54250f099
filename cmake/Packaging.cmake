# Release packages, made by cpack or the package workflow presets: a .tar.gz
# and, with Debian's tools, a .deb on Linux; a .zip for Windows, on Windows
# or cross-compiled.  Included after the install rules: the packages hold
# what they install.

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
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git(/|$)" "/build/" "/CMakeUserPresets[.]json$")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # MSVC's programs need its runtime DLLs, which not every Windows has.
  if(MSVC)
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${CMAKE_INSTALL_BINDIR})
    include(InstallRequiredSystemLibraries)
  endif()

  if(page_format STREQUAL "html")
    set(readme_pages "The manual pages are in the doc folder, as HTML: open doc\\lifomenu.html,
for example, in a web browser.")
  elseif(page_format STREQUAL "txt")
    set(readme_pages "The manual pages are in the doc folder, as text: open doc\\lifomenu.txt,
for example, in Notepad.")
  else()
    set(readme_pages "This package has no manual pages: the build that made it had neither
mandoc nor groff to render them.")
  endif()
  string(CONFIGURE [[
console-basics @PROJECT_VERSION@, Windows console programs

  bin\lifomenu.exe   a numbered menu over a stack of up to 256 integers
  bin\framepeek.exe  the addresses and sizes of four local variables of main
  bin\argtally.exe   two fixed values and the number of its arguments

Run them in a Command Prompt or PowerShell window, from this folder:

  .\bin\argtally.exe one "two words" three

They need no installing: the folder can be anywhere.  lifomenu's dialogue
ends at a choice that is not a number, or at Ctrl-Z and Enter.

@readme_pages@

No licence has been chosen for these programs yet; none comes with them.
]] readme @ONLY)
  # CR LF, for Notepad before Windows 10 1809, whatever the checkout's.
  string(REPLACE "\r\n" "\n" readme "${readme}")
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/README.txt "${readme}")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(CPACK_GENERATOR TGZ)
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

include(CPack)
