# wine_environment(VAR PREFIX SETTINGS): in VAR, the environment of a wine
# process of the prefix PREFIX as NAME=VALUE items, for cmake -E env or a
# test's ENVIRONMENT: WINEPREFIX and the NAME=VALUE lines of the file
# SETTINGS, the wine fixture's wine.env, which says what they are for.
function(wine_environment var prefix settings)
  file(STRINGS ${settings} lines REGEX "^[A-Z_]+=")
  set(${var} WINEPREFIX=${prefix} ${lines} PARENT_SCOPE)
endfunction()
