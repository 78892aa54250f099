#!/bin/sh
# wine-servers.sh: the process IDs of the wine servers of the prefix
# WINEPREFIX, one a line, as /proc shows them.  /proc's paths hold no white
# space: one a line.
grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null |
	while read -r e; do
		p=${e%/environ}
		{ read -r name <"$p/comm"; } 2>/dev/null && case $name in wineserver*) echo "${p#/proc/}" ;; esac
	done
# Nothing found is no failure.
exit 0
