// harness_console NOTES PROGRAM [ARGUMENT...]: starts the program with the
// console it is attached to as standard input and output, and exits with
// its status.  NOTES is a handle, 0 for none, on which it says why it
// starts the program again, if it does; it closes it once the program runs.
// The harness starts it in a pseudo console, whose child does not always
// get the console as its standard handles (wine leaves them as they were).
// Standard error stays the one this program was given.  Echo is off, so the
// screen holds what the program wrote and nothing typed.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

int fail(const char *what)
{
	std::fprintf(stderr, "harness_console: %s: error %lu\n", what, GetLastError());
	return 127;
}

HANDLE openConsole(const wchar_t *name)
{
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
	                   &inherited, OPEN_EXISTING, 0, nullptr);
}

// How often a start that wine lost is tried in all, as the harness does.
constexpr int startAttempts = 5;

// The command line past its first argument, which the C runtime reads up
// to the next blank or, if quoted, the closing quote, with no escapes.
wchar_t *rest(wchar_t *line)
{
	if (*line == L'"') {
		for (++line; *line != L'\0' && *line != L'"'; ++line) {
		}
		if (*line == L'"')
			++line;
	} else {
		while (*line != L'\0' && *line != L' ' && *line != L'\t')
			++line;
	}
	while (*line == L' ' || *line == L'\t')
		++line;
	return line;
}

} // namespace

int main()
{
	HANDLE in = openConsole(L"CONIN$");
	HANDLE out = openConsole(L"CONOUT$");
	if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE)
		return fail("open the console");
	DWORD mode = 0;
	if (!GetConsoleMode(in, &mode) ||
	    !SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
	                            ~static_cast<DWORD>(ENABLE_ECHO_INPUT)))
		return fail("turn the console's echo off");
	// Duplicated: inheritable whatever it was, and distinct from the other
	// two, as the handle list requires.
	HANDLE err = nullptr;
	if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
	                     &err, 0, TRUE, DUPLICATE_SAME_ACCESS))
		return fail("standard error");

	HANDLE inherited[] = {in, out, err};
	SIZE_T size = 0;
	InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
	std::vector<char> attributes(size);
	STARTUPINFOEXW startup = {};
	startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
	if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
	    !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
	                               inherited, sizeof inherited, nullptr, nullptr))
		return fail("attribute list");
	startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdInput = in;
	startup.StartupInfo.hStdOutput = out;
	startup.StartupInfo.hStdError = err;
	wchar_t *notesArgument = rest(GetCommandLineW());
	HANDLE notes = reinterpret_cast<HANDLE>(
	    static_cast<std::uintptr_t>(std::wcstoull(notesArgument, nullptr, 10)));
	const std::wstring commandLine = rest(notesArgument);
	// Now and then wine loses a new process before it has run anything of
	// the program, which then fails with ERROR_INTERNAL_ERROR: that start
	// alone is tried again, as the harness does.
	PROCESS_INFORMATION info = {};
	for (int attempt = 1;; ++attempt) {
		std::wstring line = commandLine;
		if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
		                   EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
		                   &info))
			break;
		DWORD error = GetLastError();
		if (error != ERROR_INTERNAL_ERROR || attempt == startAttempts) {
			SetLastError(error);
			return fail("start the program");
		}
		std::string note = "harness_console: the program was lost as wine started it (error " +
		                   std::to_string(error) +
		                   ", internal error), before it ran: starting it again, attempt " +
		                   std::to_string(attempt + 1) + " of " + std::to_string(startAttempts) +
		                   "\n";
		DWORD written = 0;
		if (notes != nullptr)
			WriteFile(notes, note.data(), static_cast<DWORD>(note.size()), &written, nullptr);
		Sleep(static_cast<DWORD>(100 * attempt));
	}
	if (notes != nullptr)
		CloseHandle(notes);
	DeleteProcThreadAttributeList(startup.lpAttributeList);
	CloseHandle(info.hThread);
	CloseHandle(in);
	CloseHandle(out);
	CloseHandle(err);
	DWORD status = 127;
	WaitForSingleObject(info.hProcess, INFINITE);
	if (!GetExitCodeProcess(info.hProcess, &status))
		return fail("the program's status");
	return static_cast<int>(status);
}
