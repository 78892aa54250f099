#!/usr/bin/env bash
# What .ci/run's stages share: sourced by it, in the top of the tree.

# Scratch space, and the processes a stage leaves in busy, gone at exit.
tmp=$(mktemp -d)
busy=()
current=
finish() {
	local status=$?
	((${#busy[@]} == 0)) || kill "${busy[@]}" 2>/dev/null || :
	rm -rf "$tmp"
	((status == 0)) || [ -z "$current" ] || echo "== $current: failed"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM
fail() {
	echo "$*"
	exit 1
}

# apt-get, once no other apt or dpkg holds their locks, waiting two
# minutes at most, then naming who holds them.
apt() {
	local held
	for _ in $(seq "${CI_APT_WAIT:-120}"); do
		held=$(lslocks -n -o PID,COMMAND,PATH |
			grep -E ' /var/(lib/dpkg/lock(-frontend)?|lib/apt/lists/lock|cache/apt/archives/lock)$') || break
		sleep 1
	done
	[ -z "$held" ] || fail "apt-get $1: its locks still held after ${CI_APT_WAIT:-120} s, by: $held"
	DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=60 "$@"
}
# need PACKAGE...: the Debian packages, installed where they are not.
updated=
need() {
	local missing=() p
	for p; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
	done
	((${#missing[@]})) || return 0
	[ "$(id -u)" -eq 0 ] || fail "missing packages, which root installs: apt-get install ${missing[*]}"
	[ -n "$updated" ] || apt update
	updated=yes
	apt install -y "${missing[@]}"
}
# need_for PRESET...: the packages of those presets' lists in .ci/lists,
# those for this Debian release (a bare name, or NAME@RELEASE), installed.
need_for() {
	local line preset p release wanted=()
	release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
	for preset; do
		line=$(grep -E "^([^#:]* )?$preset( [^:]*)?:" .ci/lists) || fail ".ci/lists: no list for $preset"
		for p in ${line#*:}; do
			case $p in *@"$release") wanted+=("${p%@*}") ;; *@*) ;; *) wanted+=("$p") ;; esac
		done
	done
	need "${wanted[@]}"
}

# workflows PRESET...: cmake's workflow of each.
workflows() {
	local preset
	for preset; do cmake --workflow --preset "$preset"; done
}

# no_wine_left AFTER: no wine server of a build tree's prefix half a minute
# after AFTER, as the wine fixture finds them: one ends seconds after its
# last program, and not before.
no_wine_left() {
	local prefix pid left
	for _ in $(seq 30); do
		left=
		for prefix in "$PWD"/build/*/wine; do
			for pid in $(WINEPREFIX=$prefix sh tests/harness/wine-servers.sh); do
				left+=" $pid ($prefix)"
			done
		done
		[ -n "$left" ] || return 0
		sleep 1
	done
	fail "wine servers of the build trees still running after $1:$left"
}
