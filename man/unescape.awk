# unescape(s): a line of a literal display as the formatter shows it: \e is
# a backslash, \& nothing and \- a minus.  Any other escape would be a guess
# at what the formatter shows: it is left out, and fail(), which the program
# that reads this defines, is called with why.
function unescape(s,   out, c, k) {
	out = ""
	for (k = 1; k <= length(s); k++) {
		c = substr(s, k, 1)
		if (c == "\\") {
			c = substr(s, ++k, 1)
			if (c == "e")
				c = "\\"
			else if (c == "&")
				c = ""
			else if (c != "-") {
				fail("escape \\" c " in a literal display")
				c = ""
			}
		}
		out = out c
	}
	return out
}
