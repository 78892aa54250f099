#!/bin/sh
# package-times.sh CASE CPACK BUILD SOURCE FIXED [OBJDUMP]: the times in the
# packages of the build tree BUILD, packed again by CPACK in a directory of
# the test's own.  SOURCE is the source tree, FIXED the time of one that is
# no git checkout, OBJDUMP (mingw-w64's) reads a .zip's programs' link time.
#   commit      every file has the time of SOURCE's commit
#   other-user  so too where root packs a clone that another user owns,
#               which git would refuse unasked
#   epoch       every file has the time of the caller's SOURCE_DATE_EPOCH
#   malformed   an empty SOURCE_DATE_EPOCH, or one that is no whole number
#               of seconds, fails the package step at once, naming it, and
#               leaves no package
set -eu
# The times as objdump writes them, whatever the caller's locale.
export LC_ALL=C
case=$1 cpack=$2 build=$3 source=$4 fixed=$5 objdump=${6:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
	echo "$case: $*"
	exit 1
}
# pack [ARGUMENT...]: the packages again, in $tmp/out.
pack() {
	rm -rf "$tmp/out"
	"$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/out" "$@" >"$tmp/log" 2>&1
}
packages() {
	find "$tmp/out" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.tar.gz' -o -name '*.zip' \)
}

# has_time TIME: every file of the packages in $tmp/out has TIME, seconds
# since 1970, and so have the .zip's programs as their link time.  A .zip
# keeps the time of day in UTC, in steps of 2 seconds, an odd one rounded up.
has_time() {
	day=$(date -u -d "@$1" '+%Y-%m-%d %H:%M:%S')
	zip_time=$(date -u -d "@$((($1 + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
	link_time=$(date -u -d "@$1" '+%a %b %e %H:%M:%S %Y')
	[ -n "$(packages)" ] || fail "no package made: $(cat "$tmp/log")"
	for f in $(packages); do
		case $f in
		# Two archives in one stream: tar stops at the first one's end
		# unless told to read on.
		*.deb) { dpkg-deb --fsys-tarfile "$f" && dpkg-deb --ctrl-tarfile "$f"; } |
			tar -tv --ignore-zeros --full-time --utc ;;
		*.tar.gz) tar -tzv --full-time --utc -f "$f" ;;
		*.zip) TZ=UTC0 unzip -Z -T "$f" | grep '^[-d]' ;;
		esac >"$tmp/listing"
		case $f in
		*.zip) grep -v "^\([^ ]* *\)\{6\}$zip_time " "$tmp/listing" || : ;;
		*) grep -vF " $day " "$tmp/listing" || : ;;
		esac >"$tmp/wrong"
		[ ! -s "$tmp/wrong" ] || fail "files of ${f##*/} whose time is not $day:" "$(cat "$tmp/wrong")"
		case $f in *.zip) ;; *) continue ;; esac
		rm -rf "$tmp/zip"
		unzip -q "$f" '*.exe' -d "$tmp/zip"
		for exe in "$tmp"/zip/*/bin/*.exe; do
			linked=$(TZ=UTC0 "$objdump" -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
			[ "$linked" = "$link_time" ] || fail "${exe##*/} was linked at $linked, not $link_time"
		done
	done
}

git=$(command -v git || :)
commit=$fixed
top=$(git -c safe.directory="$source" -C "$source" rev-parse --show-toplevel 2>/dev/null) || :
if [ -n "$git" ] && [ "$top" = "$(cd "$source" && pwd -P)" ]; then
	commit=$(git -c safe.directory="$source" -C "$source" log -1 --format=%ct)
fi
unset SOURCE_DATE_EPOCH
case $case in
commit)
	pack || fail "cpack failed: $(cat "$tmp/log")"
	has_time "$commit"
	;;
other-user)
	if [ "$(id -u)" -ne 0 ] || [ -z "$git" ] || [ "$commit" = "$fixed" ]; then
		echo "skipped: wants root, git and a checkout"
		exit 77
	fi
	git clone -q --no-hardlinks "$source" "$tmp/tree"
	# Not where root is the only user, as in a user namespace of its own.
	chown -R nobody "$tmp/tree" 2>/dev/null || {
		echo "skipped: no other user here to own the clone"
		exit 77
	}
	pack -D CPACK_SOURCE_TREE="$tmp/tree" || fail "cpack failed: $(cat "$tmp/log")"
	has_time "$commit"
	;;
epoch)
	SOURCE_DATE_EPOCH=1700000001 pack || fail "cpack failed: $(cat "$tmp/log")"
	has_time 1700000001
	;;
malformed)
	for epoch in '' abc 12.5 ' 1700000000'; do
		if SOURCE_DATE_EPOCH=$epoch pack; then
			fail "packed with SOURCE_DATE_EPOCH=\"$epoch\""
		fi
		grep -qF "SOURCE_DATE_EPOCH is \"$epoch\"" "$tmp/log" ||
			fail "SOURCE_DATE_EPOCH=\"$epoch\" fails without the project's message: $(cat "$tmp/log")"
		[ -z "$(packages)" ] || fail "SOURCE_DATE_EPOCH=\"$epoch\" left a package:" "$(packages)"
	done
	;;
*)
	fail "no such case"
	;;
esac
