// Times lifomenu on a scripted run, side by side with what bounds it and
// with a plain scanf/printf version, and prints ratios: absolute times say
// little about a machine shared with other work.
//
//   lifomenu_bench LIFOMENU NAIVE_LIFOMENU [REPEATS [COMMANDS]]
//
// The script (some 7 MB for a million commands) and the expected and the
// actual output (some 350 MB each) are removed when the benchmark has run
// or is interrupted, and kept for a look when a check fails.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string &message);

// "|" as a program's output: a pipe to a reader that does nothing with
// what it reads.
const std::string PIPE = "|";

} // namespace

// The platform's calls: starting a program with its standard input read
// from a file and its output going to a file or a pipe, and the number of
// writes it made, read off the process after it has exited.
#ifdef _WIN32
#define NOMINMAX 1 // std::max, not the macro
#include <windows.h>

namespace {

constexpr char LINE_END[] = "\r\n";
const std::string NULL_DEVICE = "NUL";
// No cat: the benchmark reads the pipes itself.
const char *const CAT = nullptr;
const char *const PIPE_READER = "the benchmark";
const char *const WRITE_COUNTER = "GetProcessIoCounters";

struct Child {
	HANDLE process;
	HANDLE pipe; // the read end, or nullptr
};

// Shared for deleting, so that an interrupted run can remove a file that
// a program it ended still had open.
HANDLE openFile(const std::string &path, bool write)
{
	SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
	HANDLE h = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
	                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
	                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (h == INVALID_HANDLE_VALUE)
		fail(path + ": cannot open it");
	return h;
}

// The arguments are paths and numbers: quotes around each are enough.
Child start(const std::vector<std::string> &argv, const std::string &in, const std::string &out)
{
	std::string commandLine;
	for (const std::string &a : argv)
		commandLine += (commandLine.empty() ? "\"" : " \"") + a + "\"";
	Child child = {nullptr, nullptr};
	HANDLE input = openFile(in, false), output;
	if (out == PIPE) {
		SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
		if (!CreatePipe(&child.pipe, &output, &inherited, 65536))
			fail("cannot make a pipe");
		SetHandleInformation(child.pipe, HANDLE_FLAG_INHERIT, 0);
	} else {
		output = openFile(out, true);
	}
	STARTUPINFOA startup = {};
	startup.cb = sizeof startup;
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = input;
	startup.hStdOutput = output;
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	PROCESS_INFORMATION info;
	if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
	                    &startup, &info))
		fail(argv[0] + ": cannot start it");
	CloseHandle(info.hThread);
	CloseHandle(input);
	CloseHandle(output);
	child.process = info.hProcess;
	return child;
}

// The exit status and the write count, or -1 for none.
int finish(Child child, long &writes)
{
	static char buf[65536];
	DWORD n;
	if (child.pipe) {
		while (ReadFile(child.pipe, buf, sizeof buf, &n, nullptr) && n > 0)
			;
		CloseHandle(child.pipe);
	}
	WaitForSingleObject(child.process, INFINITE);
	DWORD status = 1;
	GetExitCodeProcess(child.process, &status);
	IO_COUNTERS io;
	writes =
	    GetProcessIoCounters(child.process, &io) ? static_cast<long>(io.WriteOperationCount) : -1;
	CloseHandle(child.process);
	return static_cast<int>(status);
}

} // namespace
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr char LINE_END[] = "\n";
const std::string NULL_DEVICE = "/dev/null";
const char *const CAT = "cat";
const char *const PIPE_READER = "cat > /dev/null";
const char *const WRITE_COUNTER = "/proc/PID/io";

struct Child {
	pid_t process;
	pid_t reader; // the cat at the end of the pipe, or 0
};

std::string slurp(const std::string &path);

// Not inherited: each program gets only the ends it is given.
int openFile(const std::string &path, bool write)
{
	int fd = write ? open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
	               : open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		fail(path + ": cannot open it");
	return fd;
}

pid_t spawn(const std::vector<std::string> &argv, int in, int out)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in, 0);
	posix_spawn_file_actions_adddup2(&actions, out, 1);
	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid;
	if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
		fail(argv[0] + ": cannot start it");
	posix_spawn_file_actions_destroy(&actions);
	return pid;
}

Child start(const std::vector<std::string> &argv, const std::string &in, const std::string &out)
{
	Child child = {0, 0};
	int input = openFile(in, false), output, ends[2];
	if (out == PIPE) {
		if (pipe(ends) != 0)
			fail("cannot make a pipe");
		fcntl(ends[0], F_SETFD, FD_CLOEXEC);
		fcntl(ends[1], F_SETFD, FD_CLOEXEC);
		output = ends[1];
	} else {
		output = openFile(out, true);
	}
	child.process = spawn(argv, input, output);
	close(input);
	close(output);
	if (out == PIPE) {
		int null = openFile(NULL_DEVICE, true);
		child.reader = spawn({CAT}, ends[0], null);
		close(null);
		close(ends[0]);
	}
	return child;
}

// The exit status (-1 for a death by signal) and the write count, or -1
// without /proc/PID/io: read after the exit, before the reaping.
int finish(Child child, long &writes)
{
	siginfo_t info;
	waitid(P_PID, static_cast<id_t>(child.process), &info, WEXITED | WNOWAIT);
	std::string io = slurp("/proc/" + std::to_string(child.process) + "/io");
	std::size_t at = io.find("syscw: ");
	writes = at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
	int status, readerStatus = 0;
	waitpid(child.process, &status, 0);
	if (child.reader)
		waitpid(child.reader, &readerStatus, 0);
	return WIFEXITED(status) && readerStatus == 0 ? WEXITSTATUS(status) : -1;
}

} // namespace
#endif

namespace {

constexpr unsigned SEED = 20261220;
const std::vector<std::string> BIG_FILES = {"script", "expected-output", "actual-output"};

volatile std::sig_atomic_t interruptedBy = 0;

extern "C" void interrupt(int signal)
{
	interruptedBy = signal;
}

// Says at once what is going on, also into a pipe.
void say(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	std::vprintf(format, args);
	va_end(args);
	std::fflush(stdout);
}

void fail(const std::string &message)
{
	std::fprintf(stderr, "%s\n", message.c_str());
	std::exit(1);
}

// Ends an interrupted run, as the signal would have, once the program it
// was waiting for has ended: a program still writing a file would keep it.
void stopIfInterrupted()
{
	if (!interruptedBy)
		return;
	for (const std::string &f : BIG_FILES)
		std::remove(f.c_str());
	say("interrupted: removed the script and the outputs\n");
	std::signal(interruptedBy, SIG_DFL);
	std::raise(interruptedBy);
	std::exit(1);
}

// A Ctrl-C reaches the programs too, and may be seen first as one that
// failed or stopped short; the benchmark's own handler runs on a thread
// of its own on Windows, maybe a little later.
void failUnlessInterrupted(const std::string &message)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	stopIfInterrupted();
	fail(message);
}

// The script, 45% adds of random 32-bit values, 45% removes and 10% lists,
// and the output the dialogue must give for it.
void makeScript(int commands, const std::string &scriptPath, const std::string &expectedPath)
{
	const std::string menu = "Choice (1=add, 0=remove, 2=list): ";
	std::mt19937 random(SEED);
	std::string script, expected = menu;
	std::vector<int32_t> stack;
	for (int i = 0; i < commands; ++i) {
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
				            " Value: " + std::to_string(stack.back()) + LINE_END;
				stack.pop_back();
			}
		} else {
			script += "2\n";
			for (std::size_t k = 0; k < stack.size(); ++k)
				expected +=
				    "Element " + std::to_string(k) + ": " + std::to_string(stack[k]) + LINE_END;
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

// Runs a program to its end; its write count, or -1 for none.
long run(const std::vector<std::string> &argv, const std::string &in, const std::string &out)
{
	long writes;
	int status = finish(start(argv, in, out), writes);
	stopIfInterrupted();
	if (status != 0)
		failUnlessInterrupted(argv[0] + " failed with status " + std::to_string(status) +
		                      "; the outputs are kept in " +
		                      std::filesystem::current_path().string());
	return writes;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v[v.size() / 2];
}

double secondsSince(std::chrono::steady_clock::time_point begin)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

struct Timed {
	std::vector<std::string> argv;
	std::string in, out;
	int runs;         // start-up is too short to time alone: a sample is a batch
	long writes = -1; // by its last run
};

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3) {
		std::fprintf(stderr,
		             "usage: lifomenu_bench LIFOMENU NAIVE_LIFOMENU [REPEATS [COMMANDS]]\n");
		return 2;
	}
	const std::string lifomenu = argv[1], naive = argv[2];
	const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 11;
	const int commands = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1000000;
	std::signal(SIGINT, interrupt);
	std::signal(SIGTERM, interrupt);

	say("making a script of %d commands\n", commands);
	makeScript(commands, "script", "expected-output");
	const std::string expected = slurp("expected-output");
	stopIfInterrupted();
	const std::string bytes = std::to_string(expected.size());
	say("script %s bytes, output %s bytes\n", std::to_string(slurp("script").size()).c_str(),
	    bytes.c_str());

	for (const std::string &program : {lifomenu, naive}) {
		say("checking the output of %s\n", program.c_str());
		run({program}, "script", "actual-output");
		if (slurp("actual-output") != expected)
			failUnlessInterrupted(program +
			                      ": wrong output for the script; expected-output and "
			                      "actual-output are kept in " +
			                      std::filesystem::current_path().string());
	}

	enum { PIPED, PIPE_LIMIT, TO_FILE, PLAIN_TO_FILE, STARTED, PLAIN_STARTED, CAT_PIPED };
	// clang-format off
	std::vector<Timed> timed = {
		{{lifomenu}, "script", PIPE, 1},
		{{PIPE_WRITER, bytes}, NULL_DEVICE, PIPE, 1},
		{{lifomenu}, "script", "actual-output", 1},
		{{naive}, "script", "actual-output", 1},
		{{lifomenu}, NULL_DEVICE, NULL_DEVICE, 50},
		{{naive}, NULL_DEVICE, NULL_DEVICE, 50},
	};
	// clang-format on
	if (CAT)
		timed.push_back({{CAT, "expected-output"}, NULL_DEVICE, PIPE, 1});
	std::vector<std::vector<double>> times(timed.size());
	for (int r = 0; r < repeats; ++r) {
		say("timing: repeat %d of %d\n", r + 1, repeats);
		for (std::size_t c = 0; c < timed.size(); ++c) {
			auto begin = std::chrono::steady_clock::now();
			for (int k = 0; k < timed[c].runs; ++k)
				timed[c].writes = run(timed[c].argv, timed[c].in, timed[c].out);
			times[c].push_back(secondsSince(begin) / timed[c].runs);
		}
	}
	std::vector<double> m;
	for (const auto &t : times)
		m.push_back(median(t));

	say("ratios of medians of %d interleaved repeats (| is a pipe into %s):\n", repeats,
	    PIPE_READER);
	if (CAT)
		say("  lifomenu |  /  cat expected-output |                %6.2f  (at most 1.0)\n",
		    m[PIPED] / m[CAT_PIPED]);
	say("  lifomenu |  /  pipe_writer |  (the pipe's limit)    %6.2f  (about 1)\n",
	    m[PIPED] / m[PIPE_LIMIT]);
	say("  scanf/printf version  /  lifomenu, to a file        %6.2f  (at least 5)\n",
	    m[PLAIN_TO_FILE] / m[TO_FILE]);
	say("  start-up: lifomenu  /  scanf/printf version         %6.2f  (about 1)\n",
	    m[STARTED] / m[PLAIN_STARTED]);
	if (timed[TO_FILE].writes <= 0) {
		say("writes: not counted, %s gives %ld\n", WRITE_COUNTER, timed[TO_FILE].writes);
	} else {
		say("writes, for %s bytes (/ 65536 = %.0f):\n", bytes.c_str(),
		    static_cast<double>(expected.size()) / 65536);
		say("  lifomenu: %ld to a file, %ld through a pipe\n", timed[TO_FILE].writes,
		    timed[PIPED].writes);
		say("  scanf/printf version: %ld to a file\n", timed[PLAIN_TO_FILE].writes);
	}
	for (const std::string &f : BIG_FILES)
		std::remove(f.c_str());
	return 0;
}
