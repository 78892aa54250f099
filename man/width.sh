#!/bin/sh
# width.sh PAGE COMMAND...: PAGE as COMMAND renders it (COMMAND PAGE, its
# text on standard output), for a terminal of 80 columns.
#
# - No line is wider than 80 columns: a terminal wraps a wider one, and an
#   example copied from the screen then breaks where it wrapped.
# - Each literal display of the page (.Bd -literal to .Ed) reads there line
#   for line as in the page, under one indent: a line that the formatter
#   wrapped, joined or showed in other characters (a hyphen for a minus, a
#   curly quote for a straight one) would not run as copied.
#
# Only the escapes \e, \& and \- may appear in a literal display, as in an
# example (see unescape.awk).  Bold and underline, made by overstriking,
# are read as the characters they mark; a column is a character.

set -eu

[ $# -ge 2 ] || { echo "usage: width.sh PAGE COMMAND..." >&2; exit 2; }
page=$1
shift

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

status=0
"$@" "$page" >"$tmp/rendered" 2>"$tmp/err" || status=$?
if [ "$status" -ne 0 ] || [ -s "$tmp/err" ]; then
	echo "$page: $*: exit status $status, and on standard error:" >&2
	cat "$tmp/err" >&2
	exit 1
fi

# Bytes, so that every awk counts alike: a UTF-8 character is one byte from
# \001 to \177, or one from \300 to \377 and those from \200 to \277 after it.
LC_ALL=C
export LC_ALL
awk -v page="$page" -v width=80 "$(cat "$(dirname "$0")/unescape.awk")"'
# A failure names the page, and its line while the page is read.
function fail(why) {
	printf "%s: %s\n", (where != "" ? where : page), why > "/dev/stderr"
	failed = 1
}
BEGIN {
	char = "([\001-\177]|[\300-\377][\200-\277]*)"
	overstruck = char sprintf("%c", 8)
	sgr = sprintf("%c", 27) "\\[[0-9;]*m"
}
# The page: each display, its lines as they should read.
NR == FNR {
	where = FILENAME ":" FNR
	sub(/\r$/, "")
	if (!inside && /^\.Bd -literal/) {
		inside = 1
		lines[++displays] = 0
	} else if (inside && $0 == ".Ed") {
		inside = 0
	} else if (inside && substr($0, 1, 3) == ".\\\"") {
		# a comment shows nothing
	} else if (inside && (substr($0, 1, 1) == "." || substr($0, 1, 1) == "\047")) {
		fail("a request in a literal display: " $0)
	} else if (inside) {
		line = unescape($0)
		sub(/ +$/, "", line)
		# Blank lines before the first are not looked for.
		if (lines[displays] || line != "")
			text[displays, ++lines[displays]] = line
	}
	next
}
# The rendering.
{
	where = ""
	gsub(overstruck, "")
	gsub(sgr, "")
	sub(/ +$/, "")
	shown[++rows] = $0
	columns = $0
	gsub(/[\200-\277]/, "", columns)
	if (length(columns) > width)
		fail(sprintf("a line of %d columns, past %d: %s", length(columns), width, $0))
}
END {
	where = ""
	if (inside)
		fail("a literal display not ended by .Ed")
	from = 1
	for (d = 1; d <= displays; d++) {
		first = text[d, 1]
		for (row = from; row <= rows; row++) {
			indent = substr(shown[row], 1, length(shown[row]) - length(first))
			if (length(shown[row]) >= length(first) && indent ~ /^ *$/ &&
			    substr(shown[row], length(indent) + 1) == first)
				break
		}
		if (row > rows) {
			fail("literal display " d " is not shown with its first line as it is: " first)
			continue
		}
		for (k = 2; k <= lines[d]; k++) {
			want = text[d, k] == "" ? "" : indent text[d, k]
			if (shown[row + k - 1] != want) {
				fail(sprintf("line %d of literal display %d shows as\n  %s\nnot as in the page:\n  %s",
				             k, d, shown[row + k - 1], want))
				break
			}
		}
		from = row + lines[d]
	}
	exit failed
}' "$page" "$tmp/rendered"
