// What the coverage report's own tests count: a program whose arguments
// choose its paths.  Each argument's first letter holds one condition
// true: a to j a branch each, k a branch and a line of its own; x is
// never given.
#include <cstddef>

int main(int argc, char **argv)
{
	bool on[128] = {};
	for (int i = 1; i < argc; ++i)
		on[static_cast<unsigned char>(argv[i][0]) & 127] = true;
	int n = 0;
	n += on['a'] ? 1 : 0;
	n += on['b'] ? 1 : 0;
	n += on['c'] ? 1 : 0;
	n += on['d'] ? 1 : 0;
	n += on['e'] ? 1 : 0;
	n += on['f'] ? 1 : 0;
	n += on['g'] ? 1 : 0;
	n += on['h'] ? 1 : 0;
	n += on['i'] ? 1 : 0;
	n += on['j'] ? 1 : 0;
	if (on['k'])
		n += 1;
	// Marked, as the programs mark a branch that no test can reach.
	n += on['x'] ? 1 : 0; // GCOVR_EXCL_BR_LINE

	// A branch of the compiler's own on a line without code, as gcc lays
	// some for destructors and exceptions: #line puts this one on the
	// closing brace below.
#line 35
	n += on['x'] ? 1 : 0;
#line 34
	return n < 0;
}
