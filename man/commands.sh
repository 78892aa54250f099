#!/bin/sh
# commands.sh CMAKE README: the README still shows the two commands CI runs
# as a user types them, the run command followed by " && " and the test
# command on a line of its own, and CMAKE, run beside the README, has the
# workflow presets they name.

set -eu

[ $# -eq 2 ] || { echo "usage: commands.sh CMAKE README" >&2; exit 2; }
cmake=$1 readme=$2

run_command='cmake --workflow --preset release'
test_command='cmake --workflow --preset dev'

# As it reads in a checkout with CR LF line ends too.
cr=$(printf '\r')
text=$(sed -e "s/$cr\$//" "$readme")

status=0
if ! printf '%s\n' "$text" | grep -qF -e "$run_command && "; then
	echo "$readme no longer shows: $run_command && ..." >&2
	status=1
fi
if ! printf '%s\n' "$text" | grep -qxF -e "$test_command"; then
	echo "$readme no longer shows, on a line of its own: $test_command" >&2
	status=1
fi

case $readme in
*/*) dir=${readme%/*} ;;
*) dir=. ;;
esac
presets=$(cd "$dir" && "$cmake" --list-presets=workflow)
for preset in release dev; do
	if ! printf '%s\n' "$presets" | grep -q -e "^  \"$preset\"\( - .*\)\{0,1\}\$"; then
		echo "no workflow preset $preset for the README's commands; there are:" >&2
		printf '%s\n' "$presets" >&2
		status=1
	fi
done
exit "$status"
