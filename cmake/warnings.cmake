# The project's warning flags, on an interface target that each of the
# project's own targets links: GoogleTest, built here on some machines,
# keeps its own.  Warnings become errors only through
# CMAKE_COMPILE_WARNING_AS_ERROR, which only the CI presets set.  MSVC's
# conformance switches ride along: they are as much the project's own.
add_library(project_warnings INTERFACE)
if(MSVC)
  target_compile_options(project_warnings INTERFACE /W4 /permissive- /Zc:__cplusplus /utf-8)
else()
  target_compile_options(project_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion)
endif()
