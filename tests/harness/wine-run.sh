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
	server=$(sh "$(dirname "$0")/wine-servers.sh")
	echo "$server" >"$marker"
	# In a session of its own where that can be had: a boot that Ctrl-C cut
	# short leaves services that keep the server up.
	session=
	command -v setsid >/dev/null && session='setsid -w'
	$session "$wine" wineboot --init </dev/null >/dev/null 2>&1
fi
[ $# -eq 0 ] && exit
export WINE_TEST_RUN="$marker"
# Now and then wine loses a program as it starts it: the loader's heap,
# placed at random, lies where Windows keeps a page of its own, and wine
# ends the process before the program's first step, with status 1 and,
# its messages being off, not a word.  A test program makes the file that
# WINE_TEST_STARTED names (the harness does, before main): so one that wine
# lost is told from one that ran and failed, which is never run again, as
# is a program that cannot start at all.  Drive Z:, which a prefix maps to
# /, is the file's way in; without it nothing is tried again.
if [ "$(readlink "$WINEPREFIX/dosdevices/z:" 2>/dev/null)" != / ]; then
	exec "$wine" "$@"
fi
# Whether the file holds a PE image's headers, as a program that wine can
# start does: wine ends with status 1 for one that does not, too.
is_image() {
	[ "$(head -c 2 "$1" 2>/dev/null)" = MZ ] || return
	at=$(($(od -An -tu4 -j60 -N4 "$1" 2>/dev/null)))
	[ "$(od -An -tx1 -j"$at" -N4 "$1" 2>/dev/null)" = " 50 45 00 00" ]
}
started=$marker.started.$$
rm -f "$started"
attempts=3 attempt=1
while :; do
	WINE_TEST_STARTED="Z:$started" "$wine" "$@"
	status=$?
	if [ "$status" -ne 1 ] || [ -e "$started" ] || [ "$attempt" -eq "$attempts" ] ||
		! is_image "$1"; then
		break
	fi
	attempt=$((attempt + 1))
	echo "wine-run.sh: wine lost $1 as it started it (status 1, before its first step):" \
		"starting it again, attempt $attempt of $attempts" >&2
done
rm -f "$started"
exit "$status"
