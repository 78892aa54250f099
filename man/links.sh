#!/bin/sh
# links.sh MARKDOWN...: every relative link in these Markdown files leads to
# a file, and where it names a heading, to one there: the anchor is the
# heading's as GitHub makes it, matched whole.

set -eu

[ $# -ge 1 ] || { echo "usage: links.sh MARKDOWN..." >&2; exit 2; }

cr=$(printf '\r')

# FILE without its fenced code blocks, where "#" starts a shell comment and
# "](" is code, and without the CR of a checkout with CR LF line ends.
prose() {
	sed -e "s/$cr\$//" "$1" | sed -e "/^ \{0,3\}\`\`\`/,/^ \{0,3\}\`\`\`/d" -e '/^ \{0,3\}~~~/,/^ \{0,3\}~~~/d'
}

# The anchors of FILE's headings, as GitHub makes them: the text lower-case,
# punctuation other than - and _ dropped, each space a hyphen; a repeated one
# gets -1, -2 and so on.  Only ASCII letters are kept, which is all these
# documents' headings have.
anchors() {
	seen=
	prose "$1" |
		sed -n -e 's/^ \{0,3\}#\{1,6\}[[:space:]]\{1,\}//p' |
		sed -e 's/[[:space:]]*$//' -e 's/[[:space:]]#\{1,\}$//' -e 's/[[:space:]]*$//' \
			-e 'y/ABCDEFGHIJKLMNOPQRSTUVWXYZ/abcdefghijklmnopqrstuvwxyz/' \
			-e 's/[^a-z0-9_ -]//g' -e 's/ /-/g' |
		while IFS= read -r anchor; do
			n=$(printf '%s' "$seen" | grep -cxF -e "$anchor" || :)
			seen="$seen$anchor
"
			if [ "$n" -eq 0 ]; then
				printf '%s\n' "$anchor"
			else
				printf '%s-%s\n' "$anchor" "$n"
			fi
		done
}

# The targets of FILE's inline links and images that name no scheme, each
# without the title that may follow it.
relative_links() {
	prose "$1" | { grep -o '](\([^)]*\))' || :; } |
		sed -e 's/^](//' -e 's/)$//' -e 's/^<\(.*\)>$/\1/' -e 's/[[:space:]].*//' |
		{ grep -v -e '^[A-Za-z][A-Za-z0-9+.-]*:' -e '^//' || :; }
}

status=0
for md; do
	if [ ! -f "$md" ]; then
		echo "links.sh: no $md" >&2
		status=1
		continue
	fi
	case $md in
	*/*) dir=${md%/*}/ ;;
	*) dir= ;;
	esac
	while IFS= read -r link; do
		[ -n "$link" ] || continue
		path=${link%%#*}
		anchor=${link#"$path"}
		anchor=${anchor#\#}
		if [ -z "$path" ]; then
			target=$md
		else
			target=$dir$path
		fi
		if [ ! -f "$target" ]; then
			echo "$md: the link $link leads to no file ($target)" >&2
			status=1
		elif [ -n "$anchor" ]; then
			case $target in
			*.md)
				if ! anchors "$target" | grep -qxF -e "$anchor"; then
					echo "$md: the link $link leads to no heading of $target" >&2
					status=1
				fi
				;;
			*)
				echo "$md: the link $link names a place in $target, which has no headings to check it against" >&2
				status=1
				;;
			esac
		fi
	done <<EOT
$(relative_links "$md")
EOT
done
exit "$status"
