#!/bin/sh
# wine-run.sh MARKER WINESERVER WINE [ARGUMENT...]: runs wine with the
# arguments, a test of this tree or its listing, in the prefix WINEPREFIX;
# with none, only makes sure of the server.
#
# A wine process that finds no server starts one, and booting the prefix
# starts its services: each of them keeps the standard error of the process
# that started it (wine passes that on at the Unix level, whatever the
# handles say), and ctest waits for a test's output to close.  So the
# server is started here, with streams of its own, before any test program
# could start it.  It ends by itself seconds after its last program, an
# interrupted run's too.  MARKER holds its process ID: the server is this
# tree's to stop.  The programs carry MARKER in their environment, so that
# what they leave running can be found.
marker=$1 wineserver=$2 wine=$3
shift 3
mkdir -p "$WINEPREFIX" || exit
if "$wineserver" -p10 </dev/null >/dev/null 2>&1; then
	# /proc's paths hold no white space: one a line.
	server=$(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null |
		while read -r e; do
			p=${e%/environ}
			{ read -r name <"$p/comm"; } 2>/dev/null && case $name in wineserver*) echo "${p#/proc/}" ;; esac
		done)
	echo "$server" >"$marker"
	# In a session of its own where that can be had: a boot that Ctrl-C cut
	# short leaves services that keep the server up.
	session=
	command -v setsid >/dev/null && session='setsid -w'
	$session "$wine" wineboot --init </dev/null >/dev/null 2>&1
fi
[ $# -eq 0 ] && exit
WINE_TEST_RUN=$marker exec "$wine" "$@"
