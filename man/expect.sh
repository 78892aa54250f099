#!/bin/sh
# expect.sh OUTCOME COMMAND...: COMMAND, one of the checks in this folder
# run on a fixture, ends as OUTCOME says.  "passes": it exits 0 and writes
# nothing on standard error.  Anything else is the text its failure must
# show: it exits 1, as a check that found a fault does (not 2, a usage
# error, nor 126 or 127, a command that did not run), and writes the text
# on standard error.

set -eu

[ $# -ge 2 ] || { echo "usage: expect.sh passes|TEXT COMMAND..." >&2; exit 2; }
outcome=$1
shift

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

status=0
"$@" >"$tmp/out" 2>"$tmp/err" || status=$?
if [ "$outcome" = passes ]; then
	[ "$status" -eq 0 ] && [ ! -s "$tmp/err" ] && exit 0
	echo "expected to pass: $*" >&2
elif [ "$status" -eq 1 ] && grep -qF -e "$outcome" "$tmp/err"; then
	echo "fails as it should:"
	cat "$tmp/err"
	exit 0
else
	printf 'expected to fail with "%s": %s\n' "$outcome" "$*" >&2
fi
echo "exit status $status; standard output:" >&2
cat "$tmp/out" >&2
echo "standard error:" >&2
cat "$tmp/err" >&2
exit 1
