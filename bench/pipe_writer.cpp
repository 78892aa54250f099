// Writes N bytes to standard output, 64 KiB a call, from a buffer nothing
// fills: what a pipe carries when the writer does no work at all.
//
//   pipe_writer N

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
	static char buf[65536];
	if (argc != 2)
		return 2;
	unsigned long long left = std::strtoull(argv[1], nullptr, 10);
	while (left > 0) {
		std::size_t n = left < sizeof buf ? static_cast<std::size_t>(left) : sizeof buf;
		ssize_t w = write(1, buf, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return 1;
		left -= static_cast<unsigned long long>(w);
	}
	return 0;
}
