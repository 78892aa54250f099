#!/bin/sh
# wine-fixture-test.sh CASE [WINESERVER WINE]: the wine fixture's own
# promises, each seen by its effect, with a marker of the case's own.  All
# but the last run with stand-ins for wine, its server and the programs, in
# a prefix of their own, and need no wine; the last runs WINESERVER and
# WINE in the prefix WINEPREFIX.
#   leftover    a program that a test left running, marked as wine-run.sh
#               marks them, makes wine-stop.sh fail, naming it, and is ended
#   retry       a program that wine lost as it started it is started again,
#               three times in all at most, saying so each time
#   once        a program whose start was noted, one that ended with another
#               status, a file whose PE header is not where it says, and any
#               program of a prefix without drive Z: are started once
#   servers     wine-servers.sh names the prefix's servers, not its other
#               wine processes nor another prefix's server
#   lingering   wine-stop.sh waits for the server that it stops to go, and
#               fails, naming it, if it stays
#   streams     a server and a boot that keep the streams they are given
#               keep none of wine-run.sh's, which end with the program
#   cold-start  a server that wine-run.sh starts holds none of the streams
#               of what started it, and wine-stop.sh stops it at once; run
#               once the tests' own server is stopped
case=$1 wineserver=$2 wine=$3 given=$WINEPREFIX
here=$(dirname "$0")
tmp=$(mktemp -d) || exit
# What the stand-ins started ends with the case.
cleanup() {
	[ ! -s "$tmp/pids" ] || xargs kill -KILL <"$tmp/pids" 2>/dev/null
	rm -rf "$tmp"
}
trap cleanup EXIT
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
	sh "$here/wine-servers.sh"
}

# The stand-ins' prefix, whose drive Z: is /, as wine makes it.  The
# stand-in wine boots the prefix by starting what keeps the streams it is
# given for 10 s, and runs a program by the next step of its plan, one a
# line:
#   lose   ends with status 1 before the program runs, as wine does when it
#          loses a program as it starts it
#   end N  ends with status N before the program runs
#   run N  notes the start, as a test program does, and ends with status N
export WINEPREFIX="$tmp/prefix"
mkdir -p "$WINEPREFIX/dosdevices" "$tmp/bin"
ln -s / "$WINEPREFIX/dosdevices/z:"
cat >"$tmp/wine" <<'EOF'
#!/bin/sh
dir=$(dirname "$0")
if [ "$1" = wineboot ]; then
	sleep 10 &
	echo $! >>"$dir/pids"
	exit 0
fi
echo "$*" >>"$dir/runs"
step=$(sed -n "$(wc -l <"$dir/runs")p" "$dir/plan")
case $step in
run*) [ -z "$WINE_TEST_STARTED" ] || : >"${WINE_TEST_STARTED#Z:}" ;;
lose) exit 1 ;;
esac
exit "${step#* }"
EOF
chmod +x "$tmp/wine"

# image FILE AT: a file that starts as a PE image does, "MZ", with the
# offset of its PE header, 200, at 60; the header's signature is at AT.
image() {
	{
		printf MZ
		head -c 58 /dev/zero
		printf '\310\000\000\000'
		head -c $(($2 - 64)) /dev/zero
		printf 'PE\000\000'
		head -c 100 /dev/zero
	} >"$1"
}
image "$tmp/program.exe" 200
# Its signature where a PE header most often is, but not where it says.
image "$tmp/misplaced.exe" 128

# attempt PLAN PROGRAM: runs PROGRAM through wine-run.sh, with a server up
# (false), and the stand-in wine following PLAN, its steps separated by
# commas; sets status, runs (how often wine ran) and said (what wine-run.sh
# said).
attempt() {
	echo "$1" | tr , '\n' >"$tmp/plan"
	: >"$tmp/runs"
	sh "$here/wine-run.sh" "$marker" false "$tmp/wine" "$2" 2>"$tmp/said"
	status=$?
	runs=$(wc -l <"$tmp/runs")
	said=$(cat "$tmp/said")
}

# process PREFIX NAME: starts sleep under NAME, as a wine process of PREFIX,
# and sets pid once it runs under that name.  As wineserver, it stands in
# for a server, which wine-servers.sh knows by its name.
process() {
	[ -e "$tmp/bin/$2" ] || cp "$(command -v sleep)" "$tmp/bin/$2"
	WINEPREFIX=$1 "$tmp/bin/$2" 600 &
	pid=$!
	echo "$pid" >>"$tmp/pids"
	for _ in $(seq 50); do
		[ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] && return
		sleep 0.1
	done
	fail "$2 did not start"
}

case $case in
leftover)
	WINE_TEST_RUN=$marker sleep 600 &
	left=$!
	echo "$left" >>"$tmp/pids"
	# Marked only once the shell has made it sleep.
	for _ in $(seq 50); do
		grep -qzxF "WINE_TEST_RUN=$marker" "/proc/$left/environ" 2>/dev/null && break
		sleep 0.1
	done
	if sh "$here/wine-stop.sh" "$marker" false 2>"$tmp/err"; then
		fail "wine-stop.sh passed though a program was left running"
	fi
	grep -q "left running by a test, ended now: sleep 600" "$tmp/err" ||
		fail "wine-stop.sh did not name what was left running: $(cat "$tmp/err")"
	for _ in $(seq 50); do
		running "$left" || exit 0
		sleep 0.1
	done
	fail "wine-stop.sh left running what it named"
	;;
retry)
	attempt "lose,run 5" "$tmp/program.exe"
	[ "$runs $status" = "2 5" ] ||
		fail "a program lost once was run $runs times, and ended with status $status"
	again="wine-run.sh: wine lost $tmp/program.exe as it started it (status 1,"
	again="$again before its first step): starting it again, attempt 2 of 3"
	[ "$said" = "$again" ] || fail "wine-run.sh said: $said"
	attempt "lose,lose,lose,run 0" "$tmp/program.exe"
	[ "$runs $status" = "3 1" ] ||
		fail "a program lost each time was run $runs times, and ended with status $status"
	[ "$(echo "$said" | grep -c 'starting it again')" = 2 ] || fail "wine-run.sh said: $said"
	;;
once)
	# ran_once PLAN PROGRAM STATUS WHAT
	ran_once() {
		attempt "$1" "$tmp/$2.exe"
		[ "$runs $status $said" = "1 $3 " ] ||
			fail "$4 was run $runs times, and ended with status $status: $said"
	}
	ran_once "run 1" program 1 "a program that ran and failed"
	ran_once "end 3" program 3 "a program that ended with status 3"
	ran_once "lose,run 0" misplaced 1 "a file whose PE header is not where it says"
	rm "$WINEPREFIX/dosdevices/z:"
	ran_once "lose,run 0" program 1 "a program of a prefix without drive Z:"
	;;
servers)
	process "$WINEPREFIX" wineserver
	ours=$pid
	process "$WINEPREFIX" wine64
	process "$tmp/another-prefix" wineserver
	found=$(servers)
	[ "$found" = "$ours" ] ||
		fail "wine-servers.sh named $(echo "$found" | tr '\n' ' ')for the server $ours"
	;;
lingering)
	# A stand-in for wineserver -k that ends the server a moment later, or
	# (true) never.
	cat >"$tmp/ends-late" <<'EOF'
#!/bin/sh
(
	sleep 0.3
	kill "$(cat "$(dirname "$0")/server")"
) &
EOF
	chmod +x "$tmp/ends-late"
	process "$WINEPREFIX" wineserver
	echo "$pid" | tee "$marker" >"$tmp/server"
	sh "$here/wine-stop.sh" "$marker" "$tmp/ends-late" ||
		fail "wine-stop.sh did not wait for the server to go"
	! running "$pid" || fail "wine-stop.sh passed though the server still runs"
	process "$WINEPREFIX" wineserver
	echo "$pid" >"$marker"
	if sh "$here/wine-stop.sh" "$marker" true 2>"$tmp/err"; then
		fail "wine-stop.sh passed though the server that it stopped stayed"
	fi
	grep -qx "the wine server of the tests' run still runs after the cleanup: process $pid" \
		"$tmp/err" || fail "wine-stop.sh did not name the server: $(cat "$tmp/err")"
	;;
streams)
	# A stand-in for wineserver -p10 that starts a server, which keeps the
	# streams it is given for 10 s, and returns once it is up.
	cp "$(command -v sleep)" "$tmp/bin/wineserver"
	cat >"$tmp/starts" <<'EOF'
#!/bin/sh
dir=$(dirname "$0")
"$dir/bin/wineserver" 10 &
echo $! >>"$dir/pids"
until [ "$(cat "/proc/$!/comm" 2>/dev/null)" = wineserver ]; do
	sleep 0.01
done
EOF
	chmod +x "$tmp/starts"
	echo "run 0" >"$tmp/plan"
	: >"$tmp/runs"
	# The time from wine-run.sh's end to its output's.
	{
		sh "$here/wine-run.sh" "$marker" "$tmp/starts" "$tmp/wine" "$tmp/program.exe"
		echo $? >"$tmp/status"
		date +%s >"$tmp/ended"
	} 2>&1 | {
		cat >"$tmp/out"
		date +%s >"$tmp/closed"
	}
	cat "$tmp/out"
	[ "$(cat "$tmp/status")" = 0 ] || fail "wine-run.sh failed"
	[ "$(wc -l <"$tmp/runs")" = 1 ] || fail "wine-run.sh did not run the program"
	[ -s "$marker" ] || fail "wine-run.sh took no note of the server that it started"
	held=$(($(cat "$tmp/closed") - $(cat "$tmp/ended")))
	[ "$held" -le 2 ] || fail "the output of wine-run.sh was held open $held s after it ended"
	;;
cold-start)
	WINEPREFIX=$given
	if [ -n "$(servers)" ]; then
		echo "skipped: a wine server of the prefix is up, started by something else"
		exit 0
	fi
	{
		sh "$here/wine-run.sh" "$marker" "$wineserver" "$wine"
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
		sh "$here/wine-stop.sh" "$marker" "$wineserver"
		fail "the output of wine-run.sh was held open $held s after it ended"
	fi
	sh "$here/wine-stop.sh" "$marker" "$wineserver" || fail "wine-stop.sh failed"
	left=$(servers)
	[ -z "$left" ] || fail "a wine server of the prefix still runs after wine-stop.sh:" "$left"
	;;
*)
	fail "no such case"
	;;
esac
