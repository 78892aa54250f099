#!/bin/sh
# framepeek-offsets.sh PAGE BINDIR: the framepeek page's examples against
# the framepeek in BINDIR.
#
# - The report the page shows has the program's shape: the same lines, with
#   16 hexadecimal digits where the program has an address.
# - Its awk program, run on that report, prints the offsets the page shows.
# - Run on the program's own report, it prints four offsets, the lowest 0,
#   the same as the shell's arithmetic gives, and no two variables overlap.
#
# The awk program is run as the page has it, so EXAMPLE_AWK (see example.sh)
# picks the awk it runs under.

set -eu

[ $# -eq 2 ] || { echo "usage: framepeek-offsets.sh PAGE BINDIR" >&2; exit 2; }
page=$1 bindir=$2
case $bindir in
/*) ;;
*) bindir=$(pwd)/$bindir ;;
esac
here=$(dirname "$0")
example() {
	sh "$here/example.sh" "$@"
}
report='report read by the checked example'

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM
status=0

# Addresses as A, everything else as it is.
mask() {
	sed 's/[0-9a-f]\{16\}/A/g'
}

example shown "$page" "$report" >"$tmp/page-report"
example run "$page" "$bindir" "$report" >"$tmp/report"
mask <"$tmp/page-report" >"$tmp/page-shape"
mask <"$tmp/report" >"$tmp/shape"
if ! cmp -s "$tmp/page-shape" "$tmp/shape"; then
	echo "$page: the report shown is not of the program's shape (- page, + program, A an address):" >&2
	diff -u "$tmp/page-shape" "$tmp/shape" >&2 || :
	status=1
fi

# The awk program reads the page's report from a framepeek that shows it.
mkdir "$tmp/shown"
printf '#!/bin/sh\nexec cat "%s"\n' "$tmp/page-report" >"$tmp/shown/framepeek"
chmod +x "$tmp/shown/framepeek"
example check "$page" "$tmp/shown" || status=1

# And the real program's, kept to work the offsets out again here.
mkdir "$tmp/real"
printf '#!/bin/sh\n"%s/framepeek" "$@" | tee "%s"\n' "$bindir" "$tmp/real-report" >"$tmp/real/framepeek"
chmod +x "$tmp/real/framepeek"
example run "$page" "$tmp/real" >"$tmp/offsets" || status=1

# Shell arithmetic reads hexadecimal itself.
low=
while read -r name address; do
	case $name in
	sizeOf:) printf ' size %s\n' "$address" ;;
	*:) address=$((0x$address))
	    if [ -z "$low" ] || [ "$address" -lt "$low" ]; then low=$address; fi
	    printf '%s %s' "$name" "$address" ;;
	esac
done <"$tmp/real-report" >"$tmp/addresses"
while read -r name address size; do
	printf '%s offset %s %s\n' "$name" $((address - low)) "$size"
done <"$tmp/addresses" >"$tmp/expected"
if ! cmp -s "$tmp/expected" "$tmp/offsets"; then
	echo "$page: the awk program's offsets of this report:" >&2
	cat "$tmp/real-report" >&2
	echo "are not the shell's (- shell, + awk program):" >&2
	diff -u "$tmp/expected" "$tmp/offsets" >&2 || :
	status=1
fi

awk -v page="$page" '
function fail(why) {
	printf "%s: %s\n", page, why > "/dev/stderr"
	failed = 1
}
NF != 5 || $2 != "offset" || $4 != "size" || $3 !~ /^[0-9]+$/ || $5 !~ /^[0-9]+$/ {
	fail("not \"NAME offset OFFSET size SIZE\": " $0)
	next
}
{ name[++n] = $1; start[n] = $3 + 0; end[n] = $3 + $5 }
END {
	if (n != 4)
		fail(n " offsets, not 4")
	low = start[1]
	for (a = 2; a <= n; a++)
		if (start[a] < low)
			low = start[a]
	if (low != 0)
		fail("the lowest offset is " low ", not 0")
	for (a = 1; a <= n; a++)
		for (b = a + 1; b <= n; b++)
			if (start[a] < end[b] && start[b] < end[a])
				fail(name[a] " and " name[b] " overlap")
	exit failed
}' "$tmp/offsets" || status=1

exit "$status"
