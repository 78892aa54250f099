// harness_nested STEP: a test process inside a test, for the harness's own
// tests: it starts harness_child through the harness, as a test does.
//   abandon   starts it to sleep, writes its process ID on a line, and once
//             standard input ends, ends itself with status 9 without
//             running a destructor, as a test process that crashes or is
//             killed does
//   console   runs its console step over pipes, from this process, which
//             may have a console of its own, and writes what it wrote

#include "harness.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include <windows.h>

int main(int argc, char *argv[])
{
	std::string step = argc > 1 ? argv[1] : "";
	if (step == "abandon") {
		harness::Conversation c(harness::program("harness_child"),
		                        harness::Conversation::Channel::Pipes, harness::Output::Captured,
		                        {"sleep:3600000"});
		std::printf("%ld\n", c.id());
		std::fflush(stdout);
		while (std::getchar() != EOF) {
		}
		TerminateProcess(GetCurrentProcess(), 9);
	} else if (step == "console") {
		// Its line ends are this process's own again once written.
		std::string out = harness::run(harness::program("harness_child"), {"console"}, "").out;
		out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
		std::fputs(out.c_str(), stdout);
		return 0;
	}
	std::fprintf(stderr, "harness_nested: unknown step %s\n", step.c_str());
	return 2;
}
