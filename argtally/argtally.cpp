// argtally: two fixed values held in locals of main, and how many words
// the command line has, the program's own name included.

#include <cstdio>

int main(int argc, [[maybe_unused]] char *argv[])
{
	int a = 5;
	int b = 17;

	std::printf("main: a = %d, b = %d, argc = %d\n", a, b, argc);
	return 0;
}
