#!/bin/sh
# stale-manuals.sh MAKEWHATIS PAGE... -- LINT...: LINT PAGE, for each PAGE,
# says nothing where MANPATH names a manual tree whose mandoc.db was made
# before the pages were installed there, as on a machine that has not run
# makewhatis since.  mandoc, LINT's first word, run as a plain lint along
# that path must report the stale database first, or the tree would prove
# nothing.

set -eu

usage() {
	echo "usage: stale-manuals.sh MAKEWHATIS PAGE... -- LINT..." >&2
	exit 2
}
[ $# -ge 4 ] || usage
makewhatis=$1
shift
pages=
while [ $# -gt 0 ] && [ "$1" != -- ]; do
	pages="$pages $1"
	shift
done
{ [ $# -ge 2 ] && [ -n "$pages" ]; } || usage
shift

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# A page installed earlier, the database made, then the pages installed.
mkdir -p "$tmp/man/man1"
printf '%s\n' '.Dd January 1, 2026' '.Dt OTHER 1' '.Os' '.Sh NAME' '.Nm other' \
	'.Nd a page installed earlier' >"$tmp/man/man1/other.1"
"$makewhatis" "$tmp/man"
MANPATH=$tmp/man
export MANPATH
stale=
status=0
# The pages' names are words: split as they were given.
# shellcheck disable=SC2086
for page in $pages; do
	cp "$page" "$tmp/man/man1/"
done
# shellcheck disable=SC2086
for page in $pages; do
	if "$1" -T lint -W style "$page" 2>&1 | grep -q 'outdated mandoc\.db'; then
		stale=yes
	fi
	"$@" "$page" >"$tmp/said" 2>&1 || :
	if [ -s "$tmp/said" ]; then
		echo "$page: the lint reads the manual tree that MANPATH names, with its stale mandoc.db:" >&2
		cat "$tmp/said" >&2
		status=1
	fi
done
if [ -z "$stale" ]; then
	echo "no page meets the stale mandoc.db under a plain lint along MANPATH: the tree proves nothing" >&2
	status=1
fi
exit "$status"
