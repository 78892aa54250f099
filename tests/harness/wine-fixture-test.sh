#!/bin/sh
# wine-fixture-test.sh CASE SOURCE WINESERVER WINE: the wine fixture's own
# promises, each seen by its effect in the prefix WINEPREFIX, with a marker
# of the case's own; SOURCE is the project's source tree.
#   leftover    a program that a test left running, marked as wine-run.sh
#               marks them, makes wine-stop.sh fail, naming it, and is ended
#   cold-start  a server that wine-run.sh starts holds none of the streams
#               of what started it, and wine-stop.sh stops it at once; run
#               once the tests' own server is stopped
case=$1 source=$2 wineserver=$3 wine=$4
tmp=$(mktemp -d) || exit
trap 'rm -rf "$tmp"' EXIT
marker=$tmp/marker
fail() {
	echo "$case: $*"
	exit 1
}
# Whether process $1 still runs: a zombie has ended.
running() {
	state=$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}
servers() {
	sh "$source/cmake/wine-servers.sh"
}

case $case in
leftover)
	WINE_TEST_RUN=$marker sleep 600 &
	left=$!
	# Marked only once the shell has made it sleep.
	for _ in $(seq 50); do
		grep -qzxF "WINE_TEST_RUN=$marker" "/proc/$left/environ" 2>/dev/null && break
		sleep 0.1
	done
	if sh "$source/cmake/wine-stop.sh" "$marker" "$wineserver" 2>"$tmp/err"; then
		kill "$left"
		fail "wine-stop.sh passed though a program was left running"
	fi
	grep -q "left running by a test, ended now: sleep 600" "$tmp/err" ||
		{ kill "$left"; fail "wine-stop.sh did not name what was left running: $(cat "$tmp/err")"; }
	for _ in $(seq 50); do
		running "$left" || exit 0
		sleep 0.1
	done
	kill "$left"
	fail "wine-stop.sh left running what it named"
	;;
cold-start)
	if [ -n "$(servers)" ]; then
		echo "skipped: a wine server of the prefix is up, started by something else"
		exit 0
	fi
	# The time from wine-run.sh's end to its output's: a server that held
	# the output would keep it open until it ended, seconds later.
	{
		sh "$source/cmake/wine-run.sh" "$marker" "$wineserver" "$wine"
		echo $? >"$tmp/status"
		date +%s >"$tmp/ended"
	} 2>&1 | {
		cat >"$tmp/out"
		date +%s >"$tmp/closed"
	}
	cat "$tmp/out"
	[ "$(cat "$tmp/status")" = 0 ] || fail "wine-run.sh failed"
	[ -f "$marker" ] || fail "wine-run.sh started no server, though none was up"
	held=$(($(cat "$tmp/closed") - $(cat "$tmp/ended")))
	if [ "$held" -gt 2 ]; then
		sh "$source/cmake/wine-stop.sh" "$marker" "$wineserver"
		fail "the output of wine-run.sh was held open $held s after it ended"
	fi
	sh "$source/cmake/wine-stop.sh" "$marker" "$wineserver" || fail "wine-stop.sh failed"
	left=$(servers)
	[ -z "$left" ] || fail "a wine server of the prefix still runs after wine-stop.sh:" "$left"
	;;
*)
	fail "no such case"
	;;
esac
