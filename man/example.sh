#!/bin/sh
# Runs the examples of a manual page, taken from the page itself so that the
# page and its test cannot drift apart.
#
#   example.sh check PAGE BINDIR [MARK]   run the commands of the examples
#                                         marked MARK and compare their
#                                         output with what the page shows
#   example.sh run PAGE BINDIR [MARK]     run them and write their output
#   example.sh shown PAGE [MARK]          write the output the page shows
#   example.sh text PAGE [MARK]           write the examples as they read
#
# An example is a literal display, .Bd -literal to .Ed, right after a roff
# comment line ".\" MARK"; MARK is "example checked by the tests" unless
# given.  In it, each line starting "$ " is a command, and the lines after it
# up to the next command are its output.  A command goes on over the lines
# after it while, as sh reads it, a quote stays open or a line ends in a
# backslash, so that a long one can be shown within the page's width; it
# knows no comments or here-documents, which an example then must not have.
# The commands run under sh in an empty directory, with BINDIR first on
# PATH; they must exit 0 and write nothing on standard error.  If
# EXAMPLE_AWK is set (to "gawk --posix", say), "awk" in a command runs that.
#
# Only the escapes \e, \& and \- may appear in an example: anything else
# would be a guess at what the formatter shows.

set -eu

usage() {
	echo "usage: example.sh check|run PAGE BINDIR [MARK], or example.sh shown|text PAGE [MARK]" >&2
	exit 2
}

[ $# -ge 2 ] || usage
mode=$1 page=$2
shift 2
case $mode in
check|run) [ $# -ge 1 ] || usage; bindir=$1; shift ;;
shown|text) ;;
*) usage ;;
esac
[ $# -le 1 ] || usage
mark=${1:-example checked by the tests}
if [ "$mode" = check ]; then
	for tool in cmp diff; do
		command -v "$tool" >/dev/null || { echo "example.sh: no $tool (it is in diffutils)" >&2; exit 1; }
	done
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# Each command of the marked examples to $tmp/cmd.N, the lines shown after
# it to $tmp/shown.N, all of them to $tmp/text; the number of commands to
# standard output.
count=$(awk -v mark="$mark" -v dir="$tmp" "$(cat "$(dirname "$0")/unescape.awk")"'
function fail(why) {
	printf "%s:%d: %s\n", FILENAME, FNR, why > "/dev/stderr"
	failed = 1
	exit 1
}
# A page checked out with CR LF line ends reads as one with LF.
{ sub(/\r$/, "") }
$0 == ".\\\" " mark { armed = 1; next }
armed {
	if ($0 !~ /^\.Bd -literal/)
		fail("no .Bd -literal after the example comment")
	armed = 0
	inside = 1
	blocks++
	next
}
inside && $0 == ".Ed" {
	if (going)
		fail("a command not ended before .Ed")
	inside = 0
	next
}
inside && (substr($0, 1, 1) == "." || substr($0, 1, 1) == "\047") {
	fail("a request in an example: " $0)
}
# goes_on(LINE): whether a command goes on after LINE: a quote it leaves open
# (quote holds the one still open from the lines before), or a backslash
# that ends it outside single quotes.
function goes_on(line,   k, c) {
	for (k = 1; k <= length(line); k++) {
		c = substr(line, k, 1)
		if (quote == "\047") {
			if (c == "\047")
				quote = ""
		} else if (c == "\\") {
			if (k == length(line))
				return 1
			k++
		} else if (quote == "\"") {
			if (c == "\"")
				quote = ""
		} else if (c == "\047" || c == "\"") {
			quote = c
		}
	}
	return quote != ""
}
inside && going {
	line = unescape($0)
	print line > (dir "/cmd." n)
	print line > (dir "/text")
	going = goes_on(line)
	next
}
inside && /^\$ / {
	n++
	line = unescape($0)
	print substr(line, 3) > (dir "/cmd." n)
	printf "" > (dir "/shown." n)
	print line > (dir "/text")
	quote = ""
	going = goes_on(substr(line, 3))
	next
}
inside {
	if (n == 0)
		fail("example output before its command")
	print unescape($0) > (dir "/shown." n)
	print unescape($0) > (dir "/text")
}
END {
	if (failed)
		exit 1
	if (inside)
		fail("example not ended by .Ed")
	if (n == 0) {
		printf "%s: no command in an example marked \"%s\"\n", FILENAME, mark > "/dev/stderr"
		exit 1
	}
	print n
}' "$page")

if [ "$mode" = text ]; then
	cat "$tmp/text"
	exit 0
fi
if [ "$mode" = shown ]; then
	k=1
	while [ "$k" -le "$count" ]; do
		cat "$tmp/shown.$k"
		k=$((k + 1))
	done
	exit 0
fi

case $bindir in
/*) ;;
*) bindir=$(pwd)/$bindir ;;
esac
path=$bindir:$PATH
if [ -n "${EXAMPLE_AWK:-}" ]; then
	mkdir "$tmp/awk"
	printf '#!/bin/sh\nexec %s "$@"\n' "$EXAMPLE_AWK" >"$tmp/awk/awk"
	chmod +x "$tmp/awk/awk"
	path=$tmp/awk:$path
fi
mkdir "$tmp/run"

status=0
k=1
while [ "$k" -le "$count" ]; do
	cmd=$(cat "$tmp/cmd.$k")
	ran=0
	(cd "$tmp/run" && PATH=$path sh -c "$cmd") >"$tmp/out.$k" 2>"$tmp/err.$k" || ran=$?
	if [ "$ran" -ne 0 ]; then
		printf '%s: $ %s: exit status %s\n' "$page" "$cmd" "$ran" >&2
		status=1
	fi
	if [ -s "$tmp/err.$k" ]; then
		printf '%s: $ %s: wrote on standard error:\n' "$page" "$cmd" >&2
		cat "$tmp/err.$k" >&2
		status=1
	fi
	if [ "$mode" = run ]; then
		cat "$tmp/out.$k"
	elif ! cmp -s "$tmp/shown.$k" "$tmp/out.$k"; then
		printf '%s: $ %s: the output differs from the page'"'"'s (- page, + program):\n' "$page" "$cmd" >&2
		diff -u "$tmp/shown.$k" "$tmp/out.$k" >&2 || :
		status=1
	fi
	k=$((k + 1))
done
exit "$status"
