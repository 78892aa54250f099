#!/usr/bin/env bash
# What .ci/run's stages share: sourced by it, in the top of the tree.

# One EXIT trap runs the cleanups the stages register, the last first,
# whichever way the run ends, a signal included.
cleanups=()
at_exit() {
	cleanups+=("$(printf '%q ' "$@")")
}
current=
finish() {
	local status=$? i
	for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do
		eval "${cleanups[i]}" || :
	done
	((status == 0)) || [ -z "$current" ] || echo "== $current: failed"
}
trap finish EXIT
trap 'exit 1' HUP INT TERM

# scratch VAR: a new temporary directory in VAR, removed at exit.
scratch() {
	local dir
	dir=$(mktemp -d)
	at_exit rm -rf "$dir"
	printf -v "$1" %s "$dir"
}

# apt-get, waiting a while for the lock that another apt or dpkg holds,
# then naming the process that holds it.
apt_wait=${CI_APT_WAIT:-120}
apt() {
	DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout="$apt_wait" "$@" && return
	local holders
	holders=$(lslocks -n -o PID,COMMAND,PATH | grep -E ' /var/(lib/dpkg|lib/apt/lists|cache/apt/archives)/lock' || :)
	[ -z "$holders" ] || echo "apt-get $1: the lock still held after $apt_wait s, by: $holders"
	exit 1
}
updated=
# need PACKAGE...: the Debian packages, installed where they are not.
need() {
	local missing=() p
	for p; do
		dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
	done
	((${#missing[@]})) || return 0
	if [ "$(id -u)" -ne 0 ]; then
		echo "missing packages, which root installs: apt-get install ${missing[*]}"
		exit 1
	fi
	echo "installing: ${missing[*]}"
	[ -n "$updated" ] || apt update
	updated=yes
	apt install -y "${missing[@]}"
}
# need_for PRESET...: the packages those presets' lists in .ci/lists name
# for Debian 12, installed.
need_for() {
	local line names preset p wanted=() found=" "
	while read -r line; do
		case $line in '#'* | '') continue ;; esac
		read -ra names <<<"${line%%:*}"
		for preset in "$@"; do
			case " ${names[*]} " in *" $preset "*) ;; *) continue ;; esac
			found+="$preset "
			for p in ${line#*:}; do
				case $p in *@bookworm) wanted+=("${p%@*}") ;; *@*) ;; *) wanted+=("$p") ;; esac
			done
		done
	done <.ci/lists
	for preset; do
		case $found in *" $preset "*) ;; *)
			echo ".ci/lists has no list for the preset $preset"
			exit 1
			;;
		esac
	done
	need "${wanted[@]}"
}

# workflow PRESET...: cmake's workflow of each, once a run, for the stages
# that need its build.
workflows=" "
workflow() {
	local preset
	for preset; do
		case $workflows in *" $preset "*) continue ;; esac
		cmake --workflow --preset "$preset"
		workflows+="$preset "
	done
}

# The release packages, built once a run, in deb, tgz and zip.
# shellcheck disable=SC2034 # read by the stages
packages() {
	local version
	workflow package package-windows
	version=$(sed -n 's/^project([^ ]* VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
	deb=build/package/console-basics_${version}_$(dpkg --print-architecture).deb
	tgz=build/package/console-basics-$version-Linux.tar.gz
	zip=build/package-windows/console-basics-$version-win64.zip
}

# wine_env PREFIX: the environment the tests give wine, in the prefix
# PREFIX, exported.
wine_env() {
	set -a
	# shellcheck source=/dev/null # NAME=VALUE lines, nothing to follow
	. "$wine_dir/wine.env"
	set +a
	export WINEPREFIX=$1
}
wine_dir=tests/harness
[ -f "$wine_dir/wine-servers.sh" ] || wine_dir=cmake

# no_wine_left AFTER: no wine server of a build tree's prefix half a minute
# after AFTER (one ends by itself seconds after its last program, and
# lingers while one runs).
no_wine_left() {
	local prefix pid left
	for _ in $(seq 30); do
		left=
		for prefix in "$PWD"/build/*/wine; do
			for pid in $(WINEPREFIX=$prefix sh "$wine_dir/wine-servers.sh"); do
				left+="process $pid in $prefix"$'\n'
			done
		done
		[ -n "$left" ] || return 0
		sleep 1
	done
	printf 'wine servers of the build trees still running after %s:\n%s' "$1" "$left"
	exit 1
}
