#!/usr/bin/env bash
# check-packages.sh tried on packages it must pass and on packages it must
# fail, each for its reason.
#
#   check-packages-test.sh make CMAKE CPACK SOURCE DIR
#       the release packages of SOURCE, as the package workflows make them,
#       in DIR/package and DIR/package-windows
#   check-packages-test.sh CASE DIR
#       check-packages.sh on DIR's packages as made (CASE as-made), which
#       it must pass, or with one flaw, which it must fail for that reason:
#       an-unstripped-program  the .tar.gz's lifomenu as built, before cpack
#                              strips it, less the .comment section that a
#                              check of its own finds
#       a-lintian-warning      the .deb's copyright file writable by its group
#       a-lintian-info-tag     the .deb without its lintian overrides
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)

usage() {
	echo "usage: check-packages-test.sh make CMAKE CPACK SOURCE DIR, or check-packages-test.sh CASE DIR" >&2
	exit 2
}

if [ "${1:-}" = make ]; then
	[ $# -eq 5 ] || usage
	cmake=$2 cpack=$3 src=$4 dir=$5
	rm -rf "$dir"
	mkdir -p "$dir"
	for preset in package package-windows; do
		{
			"$cmake" -S "$src" --preset "$preset" -B "$dir/$preset" &&
				"$cmake" --build "$dir/$preset" &&
				(cd "$dir/$preset" && "$cpack")
		} >"$dir/$preset.log" 2>&1 || {
			cat "$dir/$preset.log" >&2
			echo "the $preset packages were not made" >&2
			exit 1
		}
	done
	exit 0
fi

[ $# -eq 2 ] || usage
case=$1 dir=$(cd "$2" && pwd)
debs=("$dir"/package/*.deb) tgzs=("$dir"/package/*.tar.gz) zips=("$dir"/package-windows/*.zip)
deb=${debs[0]} tgz=${tgzs[0]} zip=${zips[0]}
for f in "$deb" "$tgz" "$zip"; do
	[ -f "$f" ] || { echo "no packages in $dir: check-packages-test.sh make first" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' HUP INT TERM

# repack_deb: the .deb again from $tmp/deb, beside the build's
# compile_commands.json, as check-packages.sh wants it.
repack_deb() {
	mkdir "$tmp/flawed"
	cp "$dir/package/compile_commands.json" "$tmp/flawed/"
	dpkg-deb --root-owner-group -b "$tmp/deb" "$tmp/flawed/${deb##*/}" >/dev/null
	deb=$tmp/flawed/${deb##*/}
}

# want: what check-packages.sh must fail with, on standard error; said:
# what it must show of why, on standard output.
said=
case $case in
as-made)
	want=
	;;
an-unstripped-program)
	mkdir "$tmp/tgz"
	tar xzf "$tgz" -C "$tmp/tgz"
	top=$(basename "$tgz" .tar.gz)
	objcopy --remove-section .comment "$dir/package/bin/lifomenu" "$tmp/tgz/$top/bin/lifomenu"
	tar czf "$tmp/${tgz##*/}" -C "$tmp/tgz" "$top"
	tgz=$tmp/${tgz##*/}
	want="$top/bin/lifomenu is not stripped"
	;;
a-lintian-warning)
	dpkg-deb -R "$deb" "$tmp/deb"
	chmod 0664 "$tmp/deb/usr/share/doc/console-basics/copyright"
	repack_deb
	want="lintian has something to say of the .deb"
	said="W: console-basics: non-standard-file-perm"
	;;
a-lintian-info-tag)
	dpkg-deb -R "$deb" "$tmp/deb"
	rm -r "$tmp/deb/usr/share/lintian"
	sed -i '/ usr\/share\/lintian\//d' "$tmp/deb/DEBIAN/md5sums"
	repack_deb
	want="lintian has something to say of the .deb"
	said="I: console-basics: hardening-no-fortify-functions"
	;;
*)
	usage
	;;
esac

status=0
"$here/check-packages.sh" "$deb" "$tgz" "$zip" >"$tmp/out" 2>"$tmp/err" || status=$?
if [ -z "$want" ] && [ "$status" -eq 0 ]; then
	exit 0
elif [ -n "$want" ] && [ "$status" -eq 1 ] && grep -qF -e "$want" "$tmp/err" &&
	{ [ -z "$said" ] || grep -qF -e "$said" "$tmp/out"; }; then
	echo "fails as it should:"
	cat "$tmp/err"
	exit 0
elif [ -z "$want" ]; then
	echo "check-packages.sh fails on the packages as made:" >&2
else
	echo "check-packages.sh does not fail with \"$want\"${said:+ after \"$said\"} where it should:" >&2
fi
echo "exit status $status; standard output:" >&2
cat "$tmp/out" >&2
echo "standard error:" >&2
cat "$tmp/err" >&2
exit 1
