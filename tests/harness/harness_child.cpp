// harness_child: a program for the harness's own tests.  Each argument is
// one step, done in order:
//   out:TEXT   err:TEXT   writes TEXT to standard output or error
//   close:out  close:err  closes that stream
//   sleep:MS              sleeps MS milliseconds
//   hold:MS               starts a copy of itself that sleeps MS
//                         milliseconds with the same standard streams
//   spawn:MS              starts a copy of itself that sleeps MS
//                         milliseconds with no standard streams, and writes
//                         its process ID on a line
//   cat                   copies standard input to standard output as it
//                         comes
//   discard               reads standard input to its end and drops it
//   signals               writes the signals it starts with ignored, then
//                         those it starts with blocked
//   poke:N                writes to descriptor or handle N, which it should
//                         not have
//   echo                  writes each argument after it on a line of its own
//   exit:N                exits at once with status N
//   streams               writes, for standard input and output, whether it
//                         is a terminal (on Windows a console) and whether
//                         it is non-blocking
//   spin:MS               keeps the processor busy until it has used MS
//                         milliseconds of it
//   take:N                reads N bytes of standard input, unbuffered
//   read                  reads standard input once, and writes whether
//                         that failed
//   write:TEXT            writes TEXT to standard output in one call of
//                         the system's, and on standard error how much it
//                         took or that it failed
//   console               writes whether it has a console (on POSIX
//                         systems a controlling terminal)
//   env:NAME              writes NAME=VALUE of its environment variable
//                         NAME, or "no NAME"
//   relay:PROGRAM         (Windows) starts PROGRAM with this one's standard
//                         input and as its output the client end of a
//                         PIPE_NOWAIT pipe that takes 4 KiB from it (and
//                         64 KiB the other way), copies what is in the pipe
//                         from 2 s after PROGRAM has filled it, never
//                         waiting in a read, and exits with PROGRAM's
//                         status; the steps after it are PROGRAM's
//                         arguments
//   relay-write-only:PROGRAM
//                         (Windows) the same, through a handle to the pipe
//                         that may only write, which cannot ask the pipe's
//                         size or mode, into a pipe that takes 1 KiB
//   relay-server-end:PROGRAM
//                         (Windows) the same at the server end, whose
//                         outgoing buffer takes 4 KiB (and 64 KiB comes in)
//   relay-unbuffered:PROGRAM
//                         (Windows) the same at the client end of a pipe
//                         with no buffer either way, which takes only what
//                         the relay waits for in its reads of 4 KiB
//   pipe-info             (Windows) writes which end of a pipe its standard
//                         output is, with the pipe's buffers and mode, or
//                         that it cannot ask them

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A Windows program starts with the C runtime's own signal handling, not
// its parent's: nothing is inherited to report.
std::string signalReport()
{
	return "ignored:\nblocked:\n";
}

void poke(const char *name)
{
	HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(name, nullptr, 10)));
	DWORD n;
	WriteFile(h, "x", 1, &n, nullptr);
}

std::string streamReport(const char *name, DWORD which)
{
	HANDLE h = GetStdHandle(which);
	DWORD mode = 0;
	bool console = GetConsoleMode(h, &mode) != 0;
	DWORD state = 0;
	bool noWait = GetNamedPipeHandleState(h, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
	              (state & PIPE_NOWAIT) != 0;
	return std::string(name) + (console ? "terminal" : "other") +
	       (noWait ? ", non-blocking\n" : ", blocking\n");
}

std::string streamsReport()
{
	return streamReport("in: ", STD_INPUT_HANDLE) + streamReport("out: ", STD_OUTPUT_HANDLE);
}

double cpuMilliseconds()
{
	FILETIME created, exited, kernel, user;
	GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
	auto ticks = [](const FILETIME &t) {
		return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
	};
	return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;
}

// The relay's pipes, each PIPE_NOWAIT at the program's end.  What the
// program writes into is one of the pipe's two buffers, the server's
// outgoing one at the server end and its incoming one at a client end: as
// small as CreatePipe() makes by default, 4 KiB, and the other one larger,
// so that a program that takes the other for its own finds room that is
// not there; smaller still through a handle that may only write, which
// cannot ask; or none at all either way, where only what the reader waits
// for gets through.  A PIPE_NOWAIT write larger than what the pipe takes
// never fits whole.
struct RelayPipe {
	enum End {
		Client,    // an anonymous pipe's end, which is a named pipe's client end
		WriteOnly, // the same through a handle that may only write
		Server,    // a named pipe's server end
	} end;
	DWORD room;       // the buffer that the program writes into
	DWORD other;      // the buffer of the other way
	bool readerWaits; // the relay waits in its reads, or reads only what is there
};

const RelayPipe clientRelay = {RelayPipe::Client, 4096, 65536, false};
const RelayPipe writeOnlyRelay = {RelayPipe::WriteOnly, 1024, 65536, false};
const RelayPipe serverRelay = {RelayPipe::Server, 4096, 65536, false};
const RelayPipe unbufferedRelay = {RelayPipe::Client, 0, 0, true};

// The pipe's two ends, the program's inheritable and in PIPE_NOWAIT mode.
// Named, for buffers of two sizes, which CreatePipe() cannot make.
bool makeRelayPipe(const RelayPipe &pipe, HANDLE &readEnd, HANDLE &writeEnd)
{
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	std::string name = "\\\\.\\pipe\\harness-relay-" + std::to_string(GetCurrentProcessId());
	DWORD noWait = PIPE_READMODE_BYTE | PIPE_NOWAIT;
	if (pipe.end == RelayPipe::Server) {
		// Both ways, for FILE_READ_ATTRIBUTES, which an outbound end lacks.
		writeEnd = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX,
		                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT, 1, pipe.room,
		                            pipe.other, 0, &inherited);
		if (writeEnd == INVALID_HANDLE_VALUE)
			return false;
		readEnd = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
		return readEnd != INVALID_HANDLE_VALUE;
	}
	readEnd = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND,
	                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, pipe.other,
	                           pipe.room, 0, nullptr);
	if (readEnd == INVALID_HANDLE_VALUE)
		return false;
	// With the rights that CreatePipe() gives its write end, and the one by
	// which its mode is set.
	writeEnd =
	    CreateFileA(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
	                &inherited, OPEN_EXISTING, 0, nullptr);
	if (writeEnd == INVALID_HANDLE_VALUE ||
	    !SetNamedPipeHandleState(writeEnd, &noWait, nullptr, nullptr))
		return false;
	if (pipe.end == RelayPipe::Client)
		return true;
	// The mode is the pipe end's, which a duplicate shares; without
	// FILE_READ_ATTRIBUTES nothing about the pipe can be asked.
	HANDLE narrow = nullptr;
	if (!DuplicateHandle(GetCurrentProcess(), writeEnd, GetCurrentProcess(), &narrow,
	                     FILE_WRITE_DATA | SYNCHRONIZE, TRUE, 0))
		return false;
	CloseHandle(writeEnd);
	writeEnd = narrow;
	return true;
}

// Copies what the relay's pipe brings to standard output, until the pipe
// ends.
void copyOut(HANDLE readEnd, const RelayPipe &pipe, HANDLE program)
{
	char buf[4096];
	DWORD n = 0, written = 0;
	if (pipe.readerWaits) {
		while (ReadFile(readEnd, buf, static_cast<DWORD>(sizeof buf), &n, nullptr) &&
		       WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, n, &written, nullptr)) {
		}
		return;
	}
	// A late reader: once the program has filled the pipe, or ended, or had
	// 10 s for it, 2 s more, in which a program with more to say waits
	// on a full pipe: long enough that a test's write half a second after
	// the pipe filled still meets it full on a busy machine.
	ULONGLONG giveUp = GetTickCount64() + 10000;
	for (DWORD available = 0; PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) &&
	                          available < pipe.room &&
	                          WaitForSingleObject(program, 1) == WAIT_TIMEOUT &&
	                          GetTickCount64() < giveUp;) {
	}
	Sleep(2000);
	for (DWORD available = 0; PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr);) {
		if (available == 0)
			Sleep(1);
		else if (!ReadFile(readEnd, buf, std::min<DWORD>(available, sizeof buf), &n, nullptr) ||
		         !WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buf, n, &written, nullptr))
			break;
	}
}

int relay(const char *program, const RelayPipe &pipe, char **args, int count)
{
	HANDLE readEnd = nullptr, writeEnd = nullptr;
	if (!makeRelayPipe(pipe, readEnd, writeEnd))
		return 127;
	STARTUPINFOA startup = {};
	startup.cb = static_cast<DWORD>(sizeof startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = writeEnd;
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	std::string line = std::string("\"") + program + "\"";
	for (int i = 0; i < count; ++i)
		line += std::string(" \"") + args[i] + "\"";
	PROCESS_INFORMATION info = {};
	// Detached, as this one is: a console would bring a host of its own.
	if (!CreateProcessA(program, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
	                    nullptr, &startup, &info))
		return 127;
	CloseHandle(writeEnd);
	CloseHandle(info.hThread);
	copyOut(readEnd, pipe, info.hProcess);
	DWORD status = 127;
	WaitForSingleObject(info.hProcess, INFINITE);
	GetExitCodeProcess(info.hProcess, &status);
	return static_cast<int>(status);
}

// Raw reads and writes, as the system gives them: -1 if the call failed.
long readInput(char *buf, std::size_t size)
{
	DWORD n = 0;
	if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, static_cast<DWORD>(size), &n, nullptr))
		return -1;
	return static_cast<long>(n);
}

long writeOutput(const std::string &text)
{
	DWORD n = 0;
	if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
	               &n, nullptr))
		return -1;
	return static_cast<long>(n);
}

// A copy that sleeps ms milliseconds, with this one's standard streams or
// none; its process ID, or -1.  Detached: a console would bring a host of
// its own.
long sleeper(const std::string &ms, bool sameStreams)
{
	wchar_t self[MAX_PATH];
	GetModuleFileNameW(nullptr, self, MAX_PATH);
	std::wstring line = L"harness_child sleep:" + std::wstring(ms.begin(), ms.end());
	STARTUPINFOW startup = {};
	startup.cb = static_cast<DWORD>(sizeof startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	if (sameStreams) {
		startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
		startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
		startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	}
	PROCESS_INFORMATION info = {};
	if (!CreateProcessW(self, line.data(), nullptr, nullptr, sameStreams, DETACHED_PROCESS, nullptr,
	                    nullptr, &startup, &info))
		return -1;
	CloseHandle(info.hThread);
	CloseHandle(info.hProcess);
	return static_cast<long>(info.dwProcessId);
}

// Which end of its pipe the program's standard output is, how large the
// pipe's buffers are, and its mode.
std::string pipeReport()
{
	HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD flags = 0, outgoing = 0, incoming = 0, mode = 0;
	if (!GetNamedPipeInfo(out, &flags, &outgoing, &incoming, nullptr) ||
	    !GetNamedPipeHandleState(out, &mode, nullptr, nullptr, nullptr, nullptr, 0))
		return "pipe: cannot be asked\n";
	return std::string("pipe: ") + ((flags & PIPE_SERVER_END) != 0 ? "server" : "client") +
	       " end, " + std::to_string(outgoing) + " bytes out, " + std::to_string(incoming) +
	       " in, " + ((mode & PIPE_NOWAIT) != 0 ? "no wait" : "waits") + "\n";
}

// Opening the console's screen buffer fails without a console.
std::string consoleReport()
{
	HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
	                            OPEN_EXISTING, 0, nullptr);
	if (screen == INVALID_HANDLE_VALUE)
		return "console: none\n";
	CloseHandle(screen);
	return "console: attached\n";
}
#else
std::string signalReport()
{
	std::string ignored = "ignored:", blocked = "blocked:";
	sigset_t mask;
	sigprocmask(SIG_BLOCK, nullptr, &mask);
	for (int s = 1; s < NSIG; ++s) {
		struct sigaction action;
		if (sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
			ignored += " " + std::to_string(s);
		if (sigismember(&mask, s) == 1)
			blocked += " " + std::to_string(s);
	}
	return ignored + "\n" + blocked + "\n";
}

void poke(const char *name)
{
	(void)!write(std::atoi(name), "x", 1);
}

std::string streamReport(const char *name, int fd)
{
	int flags = fcntl(fd, F_GETFL);
	return std::string(name) + (isatty(fd) ? "terminal" : "other") +
	       (flags >= 0 && (flags & O_NONBLOCK) != 0 ? ", non-blocking\n" : ", blocking\n");
}

std::string streamsReport()
{
	return streamReport("in: ", 0) + streamReport("out: ", 1);
}

double cpuMilliseconds()
{
	struct timespec t = {};
	clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
	return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

long readInput(char *buf, std::size_t size)
{
	return static_cast<long>(read(0, buf, size));
}

long writeOutput(const std::string &text)
{
	return static_cast<long>(write(1, text.data(), text.size()));
}

// A copy that sleeps ms milliseconds, with this one's standard streams or
// none; its process ID, or -1.
long sleeper(const std::string &ms, bool sameStreams)
{
	pid_t pid = fork();
	if (pid == 0) {
		int null = sameStreams ? -1 : open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str())));
		_exit(0);
	}
	return static_cast<long>(pid);
}

// Only a process with a controlling terminal can open /dev/tty.
std::string consoleReport()
{
	int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
	if (tty < 0)
		return "console: none\n";
	close(tty);
	return "console: attached\n";
}
#endif

void put(std::FILE *stream, const std::string &text)
{
	std::fwrite(text.data(), 1, text.size(), stream);
	std::fflush(stream);
}

} // namespace

int main(int argc, char *argv[])
{
	for (int i = 1; i < argc; ++i) {
		std::string step = argv[i];
		std::string arg = step.substr(step.find(':') + 1);
		if (step.rfind("out:", 0) == 0) {
			put(stdout, arg);
		} else if (step.rfind("err:", 0) == 0) {
			put(stderr, arg);
		} else if (step == "close:out") {
			std::fclose(stdout);
		} else if (step == "close:err") {
			std::fclose(stderr);
		} else if (step.rfind("sleep:", 0) == 0) {
			std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(arg.c_str())));
		} else if (step.rfind("hold:", 0) == 0) {
			sleeper(arg, true);
		} else if (step.rfind("spawn:", 0) == 0) {
			put(stdout, std::to_string(sleeper(arg, false)) + "\n");
		} else if (step == "cat") {
			for (int c; (c = std::getchar()) != EOF;)
				put(stdout, std::string(1, static_cast<char>(c)));
		} else if (step == "discard") {
			while (std::getchar() != EOF) {
			}
		} else if (step == "signals") {
			put(stdout, signalReport());
		} else if (step.rfind("poke:", 0) == 0) {
			poke(arg.c_str());
		} else if (step == "echo") {
			for (++i; i < argc; ++i)
				put(stdout, std::string(argv[i]) + "\n");
		} else if (step.rfind("exit:", 0) == 0) {
			return std::atoi(arg.c_str());
		} else if (step == "streams") {
			put(stdout, streamsReport());
		} else if (step.rfind("spin:", 0) == 0) {
			double until = cpuMilliseconds() + std::atof(arg.c_str());
			while (cpuMilliseconds() < until) {
			}
		} else if (step.rfind("take:", 0) == 0) {
			char buf[4096];
			for (long left = std::atol(arg.c_str()); left > 0;) {
				long n = readInput(buf, std::min(sizeof buf, static_cast<std::size_t>(left)));
				if (n <= 0)
					break;
				left -= n;
			}
#ifdef _WIN32
		} else if (step.rfind("relay:", 0) == 0) {
			return relay(arg.c_str(), clientRelay, argv + i + 1, argc - i - 1);
		} else if (step.rfind("relay-write-only:", 0) == 0) {
			return relay(arg.c_str(), writeOnlyRelay, argv + i + 1, argc - i - 1);
		} else if (step.rfind("relay-server-end:", 0) == 0) {
			return relay(arg.c_str(), serverRelay, argv + i + 1, argc - i - 1);
		} else if (step.rfind("relay-unbuffered:", 0) == 0) {
			return relay(arg.c_str(), unbufferedRelay, argv + i + 1, argc - i - 1);
		} else if (step == "pipe-info") {
			put(stdout, pipeReport());
#endif
		} else if (step == "read") {
			char buf[4096];
			put(stdout, readInput(buf, sizeof buf) < 0 ? "read failed\n" : "read\n");
		} else if (step.rfind("write:", 0) == 0) {
			long n = writeOutput(arg);
			put(stderr, n < 0 ? "write failed\n" : "wrote " + std::to_string(n) + "\n");
		} else if (step == "console") {
			put(stdout, consoleReport());
		} else if (step.rfind("env:", 0) == 0) {
			const char *value = std::getenv(arg.c_str());
			put(stdout, value != nullptr ? arg + "=" + value + "\n" : "no " + arg + "\n");
		} else {
			put(stderr, "harness_child: unknown step " + step + "\n");
			return 2;
		}
	}
	return 0;
}
