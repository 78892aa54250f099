#!/bin/sh
# wine-stop.sh MARKER WINESERVER: ends what the tests of this tree left
# running in the prefix WINEPREFIX, naming each, and stops the server if
# wine-run.sh started it (MARKER); a server that was found up, started by
# something else, is left alone.  Fails if a test left anything running,
# or if the server that wine-run.sh started is still up a second later.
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
# What wine-run.sh keeps of a program's start, should a test have been
# killed before it could remove it.
rm -f "$marker".started.*
servers() {
	sh "$(dirname "$0")/wine-servers.sh"
}
lingers=
if [ -f "$marker" ]; then
	server=$(cat "$marker")
	rm -f "$marker"
	# The process ID is checked first, in case that server has ended by
	# itself and another took its place.  Without /proc, the marker is enough.
	if [ ! -d /proc/self ] || servers | grep -qxF "$server"; then
		"$wineserver" -k
	fi
	# Gone now, not when it would have ended by itself: a server left up
	# lingers with what it holds, and the next run would take it for one
	# started by something else.
	if [ -d /proc/self ]; then
		for _ in 1 2 3 4 5 6 7 8 9 10; do
			lingers=$(servers)
			[ -n "$lingers" ] || break
			sleep 0.1
		done
		# shellcheck disable=SC2086
		[ -z "$lingers" ] || echo "the wine server of the tests' run still runs after the cleanup:" \
			"process" $lingers >&2
	fi
fi
[ -z "$left" ] && [ -z "$lingers" ]
