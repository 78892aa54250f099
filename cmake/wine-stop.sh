#!/bin/sh
# wine-stop.sh MARKER WINESERVER: ends what the tests of this tree left
# running in the prefix WINEPREFIX, naming each, and stops the server if
# wine-run.sh started it (MARKER); a server that was found up, started by
# something else, is left alone.  Fails if a test left anything running.
marker=$1 wineserver=$2
# /proc's paths hold no white space: one a line, and the IDs a list of words.
left=$(grep -lzxF "WINE_TEST_RUN=$marker" /proc/[0-9]*/environ 2>/dev/null |
	while read -r e; do
		p=${e%/environ}
		echo "left running by a test, ended now: $(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" >&2
		echo "${p#/proc/}"
	done)
# shellcheck disable=SC2086
[ -z "$left" ] || kill -KILL $left 2>/dev/null
if [ -f "$marker" ]; then
	server=$(cat "$marker")
	rm -f "$marker"
	# The process ID is checked first, in case that server has ended by
	# itself and another took its place.  Without /proc, the marker is enough.
	if [ ! -d /proc/self ] ||
		 { { read -r name <"/proc/$server/comm"; } 2>/dev/null && case $name in wineserver*) ;; *) false ;; esac &&
			 grep -qzxF "WINEPREFIX=$WINEPREFIX" "/proc/$server/environ"; }; then
		"$wineserver" -k
	fi
fi
[ -z "$left" ]
