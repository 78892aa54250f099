#!/usr/bin/env bash
# reprotest.sh REPORT: the packages of a clean clone of this commit, built
# twice by reprotest under every variation it has (doc/packages.md), the
# second as nobody, with the sudo it can use.  A difference fails with
# diffoscope's report, kept in REPORT/diffoscope.txt, both builds'
# packages in REPORT/store; REPORT is made afresh, and may not hold the
# tree.  As root.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: packaging/reprotest.sh REPORT" >&2 && exit 2; }
report=$(realpath -m "$1")
cd "$(dirname "$0")/.."
case $PWD/ in "$report"/*) echo "reprotest.sh: $report holds the tree" >&2 && exit 2 ;; esac
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
git clone -q --no-hardlinks . "$tmp/source"
rm -rf "$report"
mkdir -p "$report" "$tmp/bin"
ln -s "$PWD/packaging/reprotest-sudo.sh" "$tmp/bin/sudo"
# shellcheck disable=SC2016 # the build command's shell expands them
PATH=$tmp/bin:$PATH reprotest --min-cpus=4 --store-dir="$report/store" \
	--variations=+all,user_group.available+=nobody:nogroup,domain_host.use_sudo=1 \
	--diffoscope-arg=--text="$report/diffoscope.txt" -s "$tmp/source" \
	'for p in package package-windows; do cmake --preset $p && cmake --build --preset $p && cpack --preset $p || exit; done' \
	'build/package/*.deb build/package/*.tar.gz build/package-windows/*.zip' || {
	cat "$report/diffoscope.txt" 2>/dev/null
	exit 1
}
