# wine_environment(VAR PREFIX): in VAR, the environment of a wine process
# of the prefix PREFIX as NAME=VALUE items, for cmake -E env or a test's
# ENVIRONMENT.  What it holds, and why, is in wine.env beside this file.
function(wine_environment var prefix)
  file(STRINGS ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/wine.env settings REGEX "^[A-Z_]+=")
  set(${var} WINEPREFIX=${prefix} ${settings} PARENT_SCOPE)
endfunction()
