// Times lifomenu on a scripted run of a million commands, side by side with
// what bounds it, and prints ratios: absolute times say little about a
// machine shared with other work.
//
//   lifomenu_bench LIFOMENU NAIVE_LIFOMENU [REPEATS]
//
// Leaves the script in the working directory; the expected output, some
// 350 MB, is removed when the benchmark has run, and kept for a look when
// it fails.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int COMMANDS = 1000000;
constexpr unsigned SEED = 20261220;

// The script, 45% adds of random 32-bit values, 45% removes and 10% lists,
// and the output the dialogue must give for it.
void makeScript(const std::string &scriptPath, const std::string &expectedPath)
{
	const std::string menu = "Choice (1=add, 0=remove, 2=list): ";
	std::mt19937 random(SEED);
	std::string script, expected = menu;
	std::vector<int32_t> stack;
	for (int i = 0; i < COMMANDS; ++i) {
		auto pick = random() % 100;
		if (pick < 45) {
			auto value = static_cast<int32_t>(random());
			script += "1\n" + std::to_string(value) + "\n";
			expected += "Value to add: ";
			if (stack.size() < 256)
				stack.push_back(value);
		} else if (pick < 90) {
			script += "0\n";
			if (!stack.empty()) {
				expected += "Element: " + std::to_string(stack.size() - 1) +
				            " Value: " + std::to_string(stack.back()) + "\n";
				stack.pop_back();
			}
		} else {
			script += "2\n";
			for (std::size_t k = 0; k < stack.size(); ++k)
				expected += "Element " + std::to_string(k) + ": " + std::to_string(stack[k]) + "\n";
		}
		expected += menu;
	}
	std::ofstream(scriptPath, std::ios::binary) << script;
	std::ofstream(expectedPath, std::ios::binary) << expected;
}

std::string slurp(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

pid_t start(const std::vector<std::string> &argv, const char *in, const char *out)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, in, O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid;
	if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
		std::perror(args[0]);
		std::exit(1);
	}
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

void finish(pid_t pid)
{
	int status;
	waitpid(pid, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		std::fprintf(stderr, "a timed command failed\n");
		std::exit(1);
	}
}

// Seconds that a shell command line takes, start to end.
double timeShell(const std::string &command)
{
	auto begin = std::chrono::steady_clock::now();
	finish(start({"/bin/sh", "-c", command}, "/dev/null", "/dev/null"));
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

// The number of write calls a run of program made: read off the process
// after it has exited but before it is reaped.  -1 without /proc/PID/io.
long writeCalls(const std::string &program, const char *in)
{
	pid_t pid = start({program}, in, "/dev/null");
	siginfo_t info;
	waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
	std::string io = slurp("/proc/" + std::to_string(pid) + "/io");
	finish(pid);
	std::size_t at = io.find("syscw: ");
	return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr, "usage: lifomenu_bench LIFOMENU NAIVE_LIFOMENU [REPEATS]\n");
		return 2;
	}
	const std::string lifomenu = argv[1], naive = argv[2];
	const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;

	std::printf("making a script of %d commands\n", COMMANDS);
	makeScript("script", "expected-output");
	const std::string expected = slurp("expected-output");
	for (const std::string &program : {lifomenu, naive}) {
		finish(start({program}, "script", "actual-output"));
		if (slurp("actual-output") != expected) {
			std::fprintf(stderr, "%s: wrong output for the script\n", program.c_str());
			return 1;
		}
	}
	std::remove("actual-output");
	std::printf("script %zu bytes, output %zu bytes\n", slurp("script").size(), expected.size());

	const std::vector<std::string> commands = {
		lifomenu + " < script | cat > /dev/null",
		"cat expected-output | cat > /dev/null",
		std::string(PIPE_WRITER) + " " + std::to_string(expected.size()) + " | cat > /dev/null",
		naive + " < script > /dev/null",
		lifomenu + " < script > /dev/null",
		lifomenu + " < /dev/null > /dev/null",
		naive + " < /dev/null > /dev/null",
	};
	// Start-up is too short to time alone: each sample is a batch of runs.
	const std::vector<int> runs = {1, 1, 1, 1, 1, 200, 200};
	std::vector<std::vector<double>> times(commands.size());
	for (int r = 0; r < repeats; ++r) {
		for (std::size_t c = 0; c < commands.size(); ++c) {
			double total = 0;
			for (int k = 0; k < runs[c]; ++k)
				total += timeShell(commands[c]);
			times[c].push_back(total / runs[c]);
		}
	}
	std::vector<double> m;
	for (const auto &t : times)
		m.push_back(median(t));

	std::printf("ratios of medians of %d interleaved repeats:\n", repeats);
	std::printf("  lifomenu | cat  /  cat expected-output | cat    %6.2f  (at most 1.0)\n",
	            m[0] / m[1]);
	std::printf("  lifomenu | cat  /  pipe_writer | cat            %6.2f  (about 1: the pipe)\n",
	            m[0] / m[2]);
	std::printf("  scanf/printf version  /  lifomenu, to /dev/null  %6.2f  (at least 5)\n",
	            m[3] / m[4]);
	std::printf("  start-up: lifomenu  /  scanf/printf version     %6.2f  (about 1)\n",
	            m[5] / m[6]);
	long writes = writeCalls(lifomenu, "script");
	if (writes < 0)
		std::printf("write calls: skipped, /proc/PID/io is Linux only\n");
	else
		std::printf("write calls: %ld for %zu bytes, %.0f bytes a call (buffer 65536)\n", writes,
		            expected.size(),
		            static_cast<double>(expected.size()) / static_cast<double>(writes));
	std::remove("expected-output");
	return 0;
}
