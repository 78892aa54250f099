// harness_child: a program for the harness's own tests.  Each argument is
// one step, done in order:
//   out:TEXT   err:TEXT   writes TEXT to standard output or error
//   close:out  close:err  closes that stream
//   sleep:MS              sleeps MS milliseconds
//   hold:MS               starts a copy of itself that sleeps MS
//                         milliseconds with the same standard streams
//   cat                   copies standard input to standard output as it
//                         comes
//   discard               reads standard input to its end and drops it
//   signals               writes the signals it starts with ignored, then
//                         those it starts with blocked
//   poke:N                writes to descriptor or handle N, which it should
//                         not have
//   echo                  writes each argument after it on a line of its own

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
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

// Detached: a console would bring a host of its own.
void hold(const std::string &ms)
{
	wchar_t self[MAX_PATH];
	GetModuleFileNameW(nullptr, self, MAX_PATH);
	std::wstring line = L"harness_child sleep:" + std::wstring(ms.begin(), ms.end());
	STARTUPINFOW startup = {};
	startup.cb = static_cast<DWORD>(sizeof startup);
	startup.dwFlags = STARTF_USESTDHANDLES;
	startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
	startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
	startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
	PROCESS_INFORMATION info = {};
	if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
	                   nullptr, &startup, &info)) {
		CloseHandle(info.hThread);
		CloseHandle(info.hProcess);
	}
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

void hold(const std::string &ms)
{
	if (fork() == 0) {
		std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(ms.c_str())));
		_exit(0);
	}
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
			hold(arg);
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
		} else {
			put(stderr, "harness_child: unknown step " + step + "\n");
			return 2;
		}
	}
	return 0;
}
