#!/usr/bin/env bash
# check-packages.sh DEB TGZ ZIP: what the release packages hold, after
#   cmake --workflow --preset package && cmake --workflow --preset package-windows
# the .deb's fields, programs and pages as installed, lintian's word on it
# and the hardening it was built with (from compile_commands.json in its
# build tree, beside it, and from the programs' own headers), the .tar.gz's
# files, the .zip's, with its argtally.exe run under wine and every file
# its HTML pages link to, and of all three that the programs are stripped,
# the pages gzipped without name or time, and no path of the source or
# build trees left in them.
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project([^ ]* VERSION \([^ ]*\) .*/\1/p' "$src/CMakeLists.txt")

usage() {
	echo "usage: $0 DEB TGZ ZIP" >&2
	echo "the packages that 'cmake --workflow --preset package' and" >&2
	echo "'cmake --workflow --preset package-windows' make of this tree:" >&2
	echo "  $0 build/package/console-basics_${version}_$(dpkg --print-architecture 2>/dev/null || echo ARCH).deb \\" >&2
	echo "    build/package/console-basics-$version-Linux.tar.gz \\" >&2
	echo "    build/package-windows/console-basics-$version-win64.zip" >&2
	exit 2
}
[ $# -eq 3 ] || usage
case $1:$2:$3 in
*.deb:*.tar.gz:*.zip) ;;
*) usage ;;
esac
for f; do
	[ -f "$f" ] || { echo "check-packages.sh: no $f" >&2; usage; }
done

fail() {
	echo "package: $*" >&2
	exit 1
}

deb=$(realpath "$1") tgz=$(realpath "$2") zip=$(realpath "$3")
deb_build=${deb%/*} zip_build=${zip%/*}
compile_commands=$deb_build/compile_commands.json
[ -f "$compile_commands" ] ||
	fail "no $compile_commands: the .deb is checked in the build tree that made it"

# The tools it runs, and the Debian packages they come in.
missing=()
for tool in dpkg-deb:dpkg dpkg-buildflags:dpkg-dev lintian:lintian man:man-db file:file \
	readelf:binutils x86_64-w64-mingw32-nm:binutils-mingw-w64-x86-64 unzip:unzip \
	wine:wine wineserver:wine; do
	command -v "${tool%%:*}" >/dev/null || missing+=("${tool%%:*} (${tool#*:})")
done
((${#missing[@]} == 0)) || fail "no ${missing[*]}"

arch=$(dpkg --print-architecture)
pages='lifomenu framepeek argtally'

tmp=$(mktemp -d)
# argtally.exe runs in a prefix of its own, whose server is stopped before
# the prefix goes.
prefix=$tmp/wine
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || :; rm -rf "$tmp"' EXIT

dpkg-deb -I "$deb" >"$tmp/fields"
for field in "Package: console-basics" "Version: $version" "Architecture: $arch" \
	"Section: utils" "Maintainer: .* <.*@.*>" "Depends: libc6 (.*" "Description: ..*"; do
	grep -qx " $field" "$tmp/fields" || fail "no '$field' in the .deb's fields"
done
grep -q '^  .*No licence has been chosen' "$tmp/fields" ||
	fail "the .deb's description does not say there is no licence"
dpkg-deb -c "$deb" >"$tmp/deb-list"
tar tzf "$tgz" >"$tmp/tgz-list"
for p in $pages; do
	grep -q " \./usr/bin/$p\$" "$tmp/deb-list" || fail "no $p in the .deb"
	grep -q " \./usr/share/man/man1/$p\.1\.gz\$" "$tmp/deb-list" || fail "no $p.1.gz in the .deb"
	grep -qx "console-basics-$version-Linux/bin/$p" "$tmp/tgz-list" || fail "no $p in the .tar.gz"
	grep -qx "console-basics-$version-Linux/share/man/man1/$p\.1\.gz" "$tmp/tgz-list" ||
		fail "no $p.1.gz in the .tar.gz"
done
for f in changelog.gz copyright; do
	grep -q " \./usr/share/doc/console-basics/$f\$" "$tmp/deb-list" || fail "no $f in the .deb"
	grep -qx "console-basics-$version-Linux/share/doc/console-basics/$f" "$tmp/tgz-list" ||
		fail "no $f in the .tar.gz"
done

# The .deb's programs and pages as installed.
dpkg-deb -x "$deb" "$tmp/deb"
bin=$tmp/deb/usr/bin
[ "$("$bin/argtally" one "two words" three)" = 'main: a = 5, b = 17, argc = 4' ] || fail "argtally's line"
printf '1\n5\n1\n-7\n2\n0\n' | "$bin/lifomenu" >"$tmp/out"
c='Choice (1=add, 0=remove, 2=list): ' v='Value to add: '
printf '%s%s%s%s%sElement 0: 5\nElement 1: -7\n%sElement: 1 Value: -7\n%s' \
	"$c" "$v" "$c" "$v" "$c" "$c" "$c" >"$tmp/expected"
cmp "$tmp/expected" "$tmp/out" || fail "lifomenu's dialogue"
[ "$("$bin/framepeek" | wc -l)" -eq 10 ] || fail "framepeek's 10 lines"
for p in $pages; do
	MANROFFOPT=-ww MANWIDTH=80 man -l "$tmp/deb/usr/share/man/man1/$p.1.gz" >"$tmp/page" 2>"$tmp/page-err"
	[ ! -s "$tmp/page-err" ] || { cat "$tmp/page-err"; fail "man -l $p.1.gz complains"; }
	grep -qF "$(sed -n 's/^\.Nd //p' "$src/man/$p.1")" "$tmp/page" || fail "man -l $p.1.gz shows no NAME line"
done

unzip -l "$zip" >"$tmp/zip-list"
zip_dir=console-basics-$version-win64
for f in bin/lifomenu.exe bin/framepeek.exe bin/argtally.exe README.txt CHANGELOG.txt COPYRIGHT.txt \
	doc/lifomenu.html doc/framepeek.html doc/argtally.html; do
	grep -q " $zip_dir/$f\$" "$tmp/zip-list" || fail "no $f in the .zip"
done
unzip -q "$zip" -d "$tmp/zip"
# Every file that the HTML pages link to, the stylesheet and the other
# pages, is in the .zip beside them.
pages_html=("$tmp/zip/$zip_dir"/doc/*.html)
[ -f "${pages_html[0]}" ] || fail "the .zip holds no HTML pages under doc/"
for page in "${pages_html[@]}"; do
	{ grep -o -e 'href="[^"]*"' -e 'src="[^"]*"' "$page" || :; } | sed 's/^[a-z]*="\([^"#]*\).*/\1/' |
		while IFS= read -r target; do
			case $target in
			'' | *:*) continue ;;
			esac
			[ -f "${page%/*}/$target" ] ||
				fail "the .zip's doc/${page##*/} links to $target, which the .zip does not hold"
		done
done
# In the environment the tests give wine: quiet, as they are, so its
# first-run messages are shown only if the check fails.
line=$(
	set -a
	# shellcheck source=/dev/null # NAME=VALUE lines, nothing to follow
	. "$src/tests/harness/wine.env"
	set +a
	WINEPREFIX=$prefix wine "$tmp/zip/$zip_dir/bin/argtally.exe" one two 2>"$tmp/wine-err"
) || :
[ "$line" = $'main: a = 5, b = 17, argc = 3\r' ] ||
	{ cat "$tmp/wine-err"; fail "the .zip's argtally.exe under wine"; }
unzip -p "$zip" "$zip_dir/README.txt" | grep -q $'No licence has been chosen.*\r$' ||
	fail "the .zip's README.txt has no CR LF line saying there is no licence"

tar xzf "$tgz" -C "$tmp"
tgz_dir=$tmp/console-basics-$version-Linux
[ "$(wc -l <"$tgz_dir/README.txt")" -eq "$(unzip -p "$zip" "$zip_dir/README.txt" | wc -l)" ] ||
	fail "the .tar.gz's README.txt is not the .zip's text"
! grep -q $'\r' "$tgz_dir/README.txt" || fail "the .tar.gz's README.txt has CR LF"
grep -qx 'No licence has been chosen for these programs yet; none comes with them.' \
	"$tgz_dir/README.txt" || fail "the .tar.gz's README.txt says nothing of the licence"

# Debian's checks, informational tags included: --display-info shows them,
# and --info explains each tag shown.  A tag that stays has its reason in
# packaging/lintian-overrides.
status=0
lintian --display-info --info --fail-on error,warning,info "$deb" >"$tmp/lintian" 2>&1 || status=$?
grep -v 'running with root privileges' "$tmp/lintian" || :
((status == 0)) || fail "lintian has something to say of the .deb"
# Built with the hardening dpkg-buildflags gives release packages.
for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS) \
	$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS); do
	case $flag in
	-D_FORTIFY_SOURCE=* | -fstack-protector* | -fstack-clash-protection | -fcf-protection*)
		grep -q -- "$flag.*lifomenu\.cpp" "$compile_commands" ||
			fail "lifomenu is not built with $flag, as dpkg-buildflags has it"
		;;
	esac
done

# The programs stripped, with nothing of the build left in them, and
# linked as dpkg-buildflags links them: relocations read-only once the
# program has started (a GNU_RELRO segment), and all of them made before it
# starts (BIND_NOW, or NOW among the flags), so that they can be made so;
# the pages and the changelog gzipped without name or time.
for p in $pages; do
	for f in "$bin/$p" "$tgz_dir/bin/$p"; do
		# Read whole first: grep -q leaves at its match, and a tool still
		# writing would fail the pipe.
		kind=$(file "$f") sections=$(readelf -SW "$f") segments=$(readelf -lW "$f")
		dynamic=$(readelf -dW "$f")
		grep -q ', stripped' <<<"$kind" || fail "$f is not stripped"
		! grep -q '\.comment' <<<"$sections" || fail "$f has a .comment section"
		grep -q '^ *GNU_RELRO ' <<<"$segments" || fail "$f has no read-only relocations (-z relro)"
		grep -Eq '\(BIND_NOW\)|\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) +Flags:(.* )?NOW( |$)' <<<"$dynamic" ||
			fail "$f does not bind its symbols at start (-z now)"
	done
	x86_64-w64-mingw32-nm "$tmp/zip/$zip_dir/bin/$p.exe" 2>&1 | grep -q 'no symbols' ||
		fail "the .zip's $p.exe is not stripped"
done
for f in "$tmp"/deb/usr/share/man/man1/*.gz "$tmp/deb/usr/share/doc/console-basics/changelog.gz"; do
	[ "$(od -An -tx1 -N8 "$f" | tr -d ' ')" = 1f8b080000000000 ] || fail "$f is gzipped with its name or time"
done
if grep -rlaF -e "$src" -e "$deb_build" -e "$zip_build" "$tmp/deb" "$tmp/zip" "$tgz_dir"; then
	fail "a path of the source or build trees is in the packages"
fi
echo "packages: $deb, $tgz and $zip hold what they should"
