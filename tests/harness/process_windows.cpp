// The harness's programs on Windows: CreateProcess, and pipes whose
// harness ends are overlapped, so that every read and write waits no longer
// than its deadline.  The terminal is a pseudo console: the program runs
// under the launcher, which gives it the console's own handles, and what
// comes back is a rendering of the screen, read here as its text.

#include "proc_stat.hpp"
#include "process.hpp"
#include "screen.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace harness {

namespace {

[[noreturn]] void fail(const std::string &what, DWORD error)
{
	char text[512] = "";
	FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
	               text, static_cast<DWORD>(sizeof text), nullptr);
	std::string reason = text;
	while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
		reason.pop_back();
	throw std::runtime_error(what + ": " +
	                         (reason.empty() ? "error " + std::to_string(error) : reason));
}

// The last error is taken before anything else can change it.
[[noreturn]] void fail(const char *what)
{
	DWORD error = GetLastError();
	fail(std::string(what), error);
}

// One handle, closed when it goes.
class Handle {
public:
	Handle() = default;
	explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
	Handle(Handle &&other) noexcept : h_(other.h_) { other.h_ = nullptr; }
	Handle &operator=(Handle &&other) noexcept
	{
		std::swap(h_, other.h_);
		return *this;
	}
	~Handle() { reset(); }
	HANDLE get() const { return h_; }
	explicit operator bool() const { return h_ != nullptr; }
	void reset()
	{
		if (h_ != nullptr)
			CloseHandle(h_);
		h_ = nullptr;
	}

private:
	HANDLE h_ = nullptr;
};

Handle makeEvent()
{
	Handle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
	if (!event)
		fail("CreateEvent");
	return event;
}

// A pipe of which the harness's end is overlapped and the program's end an
// ordinary handle that it inherits.  Anonymous pipes cannot be overlapped,
// so this is a named pipe with a name of its own.
void makePipe(bool harnessReads, Handle &harnessEnd, Handle &programEnd)
{
	static unsigned long count = 0;
	std::string name = "\\\\.\\pipe\\harness-" + std::to_string(GetCurrentProcessId()) + "-" +
	                   std::to_string(++count);
	harnessEnd = Handle(CreateNamedPipeA(
	    name.c_str(),
	    (harnessReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
	        FILE_FLAG_FIRST_PIPE_INSTANCE,
	    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 65536,
	    65536, 0, nullptr));
	if (!harnessEnd)
		fail("CreateNamedPipe");
	// With the attribute rights too, by which a pipe's wait mode is set and
	// read.
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	programEnd = Handle(CreateFileA(name.c_str(),
	                                (harnessReads ? GENERIC_WRITE : GENERIC_READ) |
	                                    FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
	                                0, &inherited, OPEN_EXISTING, 0, nullptr));
	if (!programEnd)
		fail("open pipe");
}

// The program's end of a pipe made to fail at once, rather than wait, when
// it is not ready: the harness's own end is another and still waits.
void makeNoWait(const Handle &programEnd)
{
	DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
	if (!SetNamedPipeHandleState(programEnd.get(), &mode, nullptr, nullptr))
		fail("SetNamedPipeHandleState");
}

// A temporary file that holds text, deleted once the last handle goes.
Handle inputFile(const std::string &text)
{
	char dir[MAX_PATH + 1], path[MAX_PATH + 1];
	if (GetTempPathA(static_cast<DWORD>(sizeof dir), dir) == 0 ||
	    GetTempFileNameA(dir, "hin", 0, path) == 0)
		fail("temporary file name");
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	Handle file(CreateFileA(
	    path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
	    &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
	if (!file)
		fail("create input file");
	for (std::size_t done = 0; done < text.size();) {
		DWORD n = 0;
		DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
		if (!WriteFile(file.get(), text.data() + done, chunk, &n, nullptr) || n == 0)
			fail("write input file");
		done += n;
	}
	if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
		fail("rewind input file");
	return file;
}

std::wstring wide(const std::string &text)
{
	if (text.empty())
		return {};
	int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring result(static_cast<std::size_t>(n), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), n);
	return result;
}

// arg quoted so that the C runtime's parser gives it back unchanged:
// backslashes are literal except before a quote, where each is doubled.
std::wstring quoted(const std::wstring &arg)
{
	if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
		return arg;
	std::wstring result = L"\"";
	for (auto c = arg.begin();; ++c) {
		std::size_t backslashes = 0;
		for (; c != arg.end() && *c == L'\\'; ++c)
			++backslashes;
		if (c == arg.end()) {
			result.append(2 * backslashes, L'\\');
			break;
		}
		result.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
		result += *c;
	}
	return result + L'"';
}

DWORD msUntil(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return left.count() < 0 ? 0 : static_cast<DWORD>(left.count());
}

bool isClosed(DWORD error)
{
	return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
	       error == ERROR_PIPE_NOT_CONNECTED;
}

// The harness's end of one of the program's output streams, with at most
// one read outstanding on it.
struct Reader {
	Handle pipe;
	Handle event = makeEvent();
	OVERLAPPED overlapped = {};
	bool pending = false;
	char buf[65536];

	// Starts a read if none is outstanding; false at the end of the data.
	bool start()
	{
		if (pending || !pipe)
			return bool(pipe);
		overlapped = {};
		overlapped.hEvent = event.get();
		if (!ReadFile(pipe.get(), buf, static_cast<DWORD>(sizeof buf), nullptr, &overlapped)) {
			DWORD error = GetLastError();
			if (isClosed(error)) {
				pipe.reset();
				return false;
			}
			if (error != ERROR_IO_PENDING)
				fail("read from the program", error);
		}
		pending = true;
		return true;
	}

	// Takes what the outstanding read brought, if it has finished.
	void collect(std::string &text)
	{
		if (!pending)
			return;
		DWORD n = 0;
		if (GetOverlappedResult(pipe.get(), &overlapped, &n, FALSE)) {
			pending = false;
			text.append(buf, n);
			return;
		}
		DWORD error = GetLastError();
		if (error == ERROR_IO_INCOMPLETE)
			return;
		pending = false;
		if (!isClosed(error))
			fail("read from the program", error);
		pipe.reset();
	}

	void close()
	{
		if (pending) {
			DWORD n;
			CancelIoEx(pipe.get(), &overlapped);
			GetOverlappedResult(pipe.get(), &overlapped, &n, TRUE);
			pending = false;
		}
		pipe.reset();
	}

	~Reader() { close(); }
};

// A job whose processes all end when its last handle is closed, as it is
// when the test process goes, however it goes.
Handle makeJob()
{
	Handle job(CreateJobObjectW(nullptr, nullptr));
	if (!job)
		fail("CreateJobObject");
	JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
	limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
	if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
	                             static_cast<DWORD>(sizeof limits)))
		fail("SetInformationJobObject");
	return job;
}

// The console hosts that this process started and that are in no job of
// the harness's: the one a pseudo console was just given among them.
void adoptConsoleHosts(HANDLE job)
{
	Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
	if (!snapshot)
		fail("CreateToolhelp32Snapshot");
	PROCESSENTRY32W entry = {};
	entry.dwSize = static_cast<DWORD>(sizeof entry);
	for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
	     more = Process32NextW(snapshot.get(), &entry)) {
		if (entry.th32ParentProcessID != GetCurrentProcessId() ||
		    lstrcmpiW(entry.szExeFile, L"conhost.exe") != 0)
			continue;
		Handle host(
		    OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
		                FALSE, entry.th32ProcessID));
		BOOL inJob = TRUE;
		if (host && IsProcessInJob(host.get(), nullptr, &inJob) && !inJob)
			AssignProcessToJobObject(job, host.get());
	}
}

// Ends what is still running in job, naming each on standard error: left
// running, it would hold the test's output open, for under wine every
// process shares the test process's standard error whatever its handles.
void endLeftovers(HANDLE job)
{
	struct {
		JOBOBJECT_BASIC_PROCESS_ID_LIST list;
		ULONG_PTR more[63];
	} ids = {};
	ids.list.NumberOfAssignedProcesses = 64;
	if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, &ids,
	                               static_cast<DWORD>(sizeof ids), nullptr))
		return;
	for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList; ++i) {
		DWORD id = static_cast<DWORD>(ids.list.ProcessIdList[i]);
		Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
		if (!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
			continue;
		char name[MAX_PATH] = "?";
		DWORD size = static_cast<DWORD>(sizeof name);
		QueryFullProcessImageNameA(process.get(), 0, name, &size);
		std::fprintf(stderr, "harness: %s (process %lu) was still running; ended now\n", name,
		             static_cast<unsigned long>(id));
	}
	TerminateJobObject(job, 1);
}

// A program is started suspended and put in its job before it runs.  Ctrl-C
// ends the test process, at any point: one that came between would leave
// the program in no job, suspended for good and keeping the wine server
// up.  So Ctrl-C waits for a start to be done, then ends the process as it
// would have.
SRWLOCK starting = SRWLOCK_INIT;

BOOL WINAPI onInterrupt(DWORD)
{
	AcquireSRWLockExclusive(&starting);
	ReleaseSRWLockExclusive(&starting);
	return FALSE;
}

const BOOL interruptHandled = SetConsoleCtrlHandler(onInterrupt, TRUE);

struct Starting {
	Starting() { AcquireSRWLockExclusive(&starting); }
	~Starting() { ReleaseSRWLockExclusive(&starting); }
	Starting(const Starting &) = delete;
	Starting &operator=(const Starting &) = delete;
};

// An initialised attribute list, deleted when it goes.
struct AttributeList {
	LPPROC_THREAD_ATTRIBUTE_LIST list;
	~AttributeList() { DeleteProcThreadAttributeList(list); }
};

// The pseudo console's calls, looked up at run time: Windows has them from
// Windows 10 1809 on, and where they are missing the tests must still start.
struct PseudoConsoleCalls {
	using Create = HRESULT(WINAPI *)(COORD, HANDLE, HANDLE, DWORD, void **);
	using Close = void(WINAPI *)(void *);
	Create create = nullptr;
	Close close = nullptr;

	PseudoConsoleCalls()
	{
		HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
		if (kernel == nullptr)
			return;
		// Through void(*)(), which any function pointer converts to and from.
		create = reinterpret_cast<Create>(
		    reinterpret_cast<void (*)()>(GetProcAddress(kernel, "CreatePseudoConsole")));
		close = reinterpret_cast<Close>(
		    reinterpret_cast<void (*)()>(GetProcAddress(kernel, "ClosePseudoConsole")));
		if (close == nullptr)
			create = nullptr;
	}
};

const PseudoConsoleCalls &pseudoConsole()
{
	static const PseudoConsoleCalls calls;
	return calls;
}

// Wide enough for the longest line a case prints (prompts follow each other
// on one line, as nothing typed is echoed), and tall enough never to
// scroll: either would change the rendering.
constexpr COORD consoleSize = {400, 100};

constexpr DWORD_PTR pseudoConsoleAttribute = ProcThreadAttributeValue(22, FALSE, TRUE, FALSE);

bool underWine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// All of a file, to its end: /proc's files tell no size.  Empty if it
// cannot be read.
std::string wholeFile(const std::string &path)
{
	Handle file(CreateFileA(path.c_str(), GENERIC_READ,
	                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
	                        OPEN_EXISTING, 0, nullptr));
	std::string text;
	char buf[4096];
	DWORD n = 0;
	while (file && ReadFile(file.get(), buf, static_cast<DWORD>(sizeof buf), &n, nullptr) && n > 0)
		text.append(buf, n);
	return text;
}

// The words of a list of them, each ended by a '\0', the empty ones left out.
std::vector<std::string> words(const std::string &list)
{
	std::vector<std::string> result;
	for (std::size_t at = 0; at < list.size();) {
		std::size_t end = std::min(list.find('\0', at), list.size());
		if (end > at)
			result.push_back(list.substr(at, end - at));
		at = end + 1;
	}
	return result;
}

// A program's file name, without its folder or quotes.
std::string fileName(std::string path)
{
	path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
	return path.substr(path.find_last_of("/\\") + 1);
}

// Under wine, where another process's times are a constant: each program
// runs in a Linux process of its own, whose command line wine makes the
// words of the Windows one, and whose environment holds the run's marker.
// Its times, fields 14 and 15 of its stat line, are in Linux's clock
// ticks, 100 a second on every Linux that wine runs on (USER_HZ), which a
// Windows program cannot ask.  None if it is not there, yet or any longer.
std::optional<std::chrono::microseconds> wineProcessorTime(const std::vector<std::string> &argv)
{
	// Without the run's marker, run by hand, it could be anyone's.
	const char *marker = std::getenv("WINE_TEST_RUN");
	if (marker == nullptr || *marker == '\0')
		return std::nullopt;
	std::string mark = std::string("WINE_TEST_RUN=") + marker;
	WIN32_FIND_DATAA entry;
	HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
	if (search == INVALID_HANDLE_VALUE)
		return std::nullopt;
	std::optional<std::chrono::microseconds> found;
	int matches = 0;
	do {
		std::string id = entry.cFileName;
		if (id.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::string dir = "Z:\\proc\\" + id + "\\";
		std::vector<std::string> line = words(wholeFile(dir + "cmdline"));
		if (line.size() != argv.size() || fileName(line[0]) != fileName(argv[0]) ||
		    !std::equal(line.begin() + 1, line.end(), argv.begin() + 1))
			continue;
		std::vector<std::string> environment = words(wholeFile(dir + "environ"));
		if (std::find(environment.begin(), environment.end(), mark) == environment.end())
			continue;
		std::optional<long long> used = statTicks(wholeFile(dir + "stat"));
		if (!used)
			continue;
		found = std::chrono::microseconds(*used * 10000);
		++matches;
	} while (FindNextFileA(search, &entry));
	FindClose(search);
	if (matches > 1)
		throw std::runtime_error("more than one program of the run has the command line of " +
		                         argv[0] + ": give it an argument of its own");
	return found;
}

} // namespace

struct Process::Os {
	Handle process;
	DWORD id = 0;
	std::vector<std::string> commandLine; // the program and its arguments
	// An input file, which shares its position with the program's, and
	// what it holds.
	Handle file;
	std::string fileText;
	Handle in; // the harness writes the program's input here
	Handle inEvent = makeEvent();
	Reader out, err;
	// The job that holds the program and what it starts; for the terminal,
	// also the launcher and the console's host, so that all end together.
	Handle job = makeJob();
	// The terminal: the pseudo console and its screen.  The console is
	// closed on a thread of its own: closing waits for the console host,
	// which may wait for its output to be read.  The thread says when it is
	// done, so that the wait for it has a deadline too.
	bool terminal = false;
	void *console = nullptr;
	std::thread closing;
	std::future<void> closed;
	Screen screen;

	void startInConsole(const std::vector<std::string> &argv);
	void run(HANDLE thread);

	// Only once the console is closed does its output end.
	void closeConsole()
	{
		if (console == nullptr)
			return;
		void *c = console;
		console = nullptr;
		try {
			std::promise<void> done;
			closed = done.get_future();
			closing = std::thread(
			    [c](std::promise<void> p) {
				    pseudoConsole().close(c);
				    p.set_value();
			    },
			    std::move(done));
		} catch (const std::system_error &) {
			pseudoConsole().close(c);
		}
	}

	// Ends the program.  A console's is ended by closing the console, which
	// ends what is attached to it: under wine, killing a program that waits
	// at a console leaves every console after it a second slower to close.
	void end()
	{
		closeConsole();
		if (terminal && WaitForSingleObject(process.get(), 2000) == WAIT_OBJECT_0)
			return;
		TerminateJobObject(job.get(), 1);
		TerminateProcess(process.get(), 1);
		WaitForSingleObject(process.get(), 10000);
	}

	~Os()
	{
		if (process)
			end();
		closeConsole();
		if (closing.joinable()) {
			// Read to the end, or for as long as the deadline allows: then
			// the console host can no longer be waiting to write, and the
			// thread waits only for it to go.  A host that still does not go
			// is left to it: the thread holds nothing of this object's.
			Clock::time_point deadline = Clock::now() + 10s;
			std::string ignored;
			try {
				while (out.start() && Clock::now() < deadline) {
					WaitForSingleObject(out.event.get(), msUntil(deadline));
					out.collect(ignored);
					ignored.clear();
				}
			} catch (const std::runtime_error &) {
			}
			out.close();
			if (closed.wait_until(deadline + 10s) == std::future_status::ready)
				closing.join();
			else
				closing.detach();
		}
		endLeftovers(job.get());
	}
};

namespace {

// How often a start that wine lost is tried in all.
constexpr int startAttempts = 5;

// Starts application with commandLine, its standard handles in, out and err
// (null ones left out), attached to console if that is not null; extra is
// one more handle that it inherits, or null.
PROCESS_INFORMATION start(const std::string &application, const std::wstring &commandLine,
                          HANDLE in, HANDLE out, HANDLE err, void *console, DWORD flags,
                          HANDLE extra = nullptr)
{
	// The program inherits these handles and no other: without the list it
	// would get every inheritable handle of the test process, its own
	// standard streams among them, and could hold them open past the test.
	// They are distinct handles, as the list requires.
	std::vector<HANDLE> inherited;
	for (HANDLE h : {in, out, err, extra})
		if (h != nullptr)
			inherited.push_back(h);
	DWORD count = console != nullptr ? 2 : 1;
	SIZE_T size = 0;
	InitializeProcThreadAttributeList(nullptr, count, 0, &size);
	std::vector<char> attributes(size);
	STARTUPINFOEXW startup = {};
	startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
	if (!InitializeProcThreadAttributeList(startup.lpAttributeList, count, 0, &size))
		fail("InitializeProcThreadAttributeList");
	AttributeList list{startup.lpAttributeList};
	if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
	                               inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
	                               nullptr) ||
	    (console != nullptr &&
	     !UpdateProcThreadAttribute(startup.lpAttributeList, 0, pseudoConsoleAttribute, console,
	                                sizeof console, nullptr, nullptr)))
		fail("UpdateProcThreadAttribute");
	startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdInput = in;
	startup.StartupInfo.hStdOutput = out;
	startup.StartupInfo.hStdError = err;
	// Now and then wine loses a new process before it has run anything of
	// the program: the loader's heap, placed at random, lies where Windows
	// keeps a page of its own, the process ends, and CreateProcess fails
	// with ERROR_INTERNAL_ERROR.  Nothing of the program ran, so that start
	// alone is tried again; any other failure is the program's.
	PROCESS_INFORMATION info = {};
	for (int attempt = 1;; ++attempt) {
		std::wstring line = commandLine;
		if (CreateProcessW(wide(application).c_str(), line.data(), nullptr, nullptr, TRUE,
		                   flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
		                   &startup.StartupInfo, &info))
			return info;
		DWORD error = GetLastError();
		if (error != ERROR_INTERNAL_ERROR || attempt == startAttempts)
			fail("cannot start " + application, error);
		std::fprintf(stderr,
		             "harness: %s was lost as wine started it (error %lu, internal error), "
		             "before it ran: starting it again, attempt %d of %d\n",
		             application.c_str(), static_cast<unsigned long>(error), attempt + 1,
		             startAttempts);
		Sleep(static_cast<DWORD>(100 * attempt));
	}
}

std::wstring commandLineOf(const std::vector<std::string> &argv)
{
	std::wstring line;
	for (const std::string &arg : argv)
		line += (line.empty() ? L"" : L" ") + quoted(wide(arg));
	return line;
}

} // namespace

Process::Process(const std::vector<std::string> &argv, Input input, const std::string &text,
                 Output output, Streams streams, std::size_t)
    : os_(std::make_unique<Os>())
{
	if (output == Output::Full)
		throw std::invalid_argument("Windows has no device whose writes fail for want of space");
	if (output == Output::Limited)
		throw std::invalid_argument("Windows has no limit on the size of a file to write");
	Starting guard;
	if (input == Input::Terminal) {
		if (streams == Streams::NonBlocking)
			throw std::invalid_argument("a console has no wait mode to leave");
		os_->startInConsole(argv);
		return;
	}

	Handle childIn, childOut, childErr;
	if (input == Input::File) {
		childIn = inputFile(text);
		HANDLE copy = nullptr;
		if (!DuplicateHandle(GetCurrentProcess(), childIn.get(), GetCurrentProcess(), &copy, 0,
		                     FALSE, DUPLICATE_SAME_ACCESS))
			fail("DuplicateHandle");
		os_->file = Handle(copy);
		os_->fileText = text;
	} else if (input == Input::Unreadable) {
		SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
		childIn = Handle(CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
		                             &inherited, OPEN_EXISTING, 0, nullptr));
		if (!childIn)
			fail("open NUL");
	} else {
		makePipe(false, os_->in, childIn);
	}
	makePipe(true, os_->out.pipe, childOut);
	makePipe(true, os_->err.pipe, childErr);
	if (streams == Streams::NonBlocking) {
		if (input == Input::Pipe)
			makeNoWait(childIn);
		makeNoWait(childOut);
	}
	// No console: the program's streams are these pipes.  A console, even
	// one without a window, would have a host of its own to outlive it.
	// Suspended until it is in the job, as for the terminal.
	PROCESS_INFORMATION info = start(argv[0], commandLineOf(argv), childIn.get(), childOut.get(),
	                                 childErr.get(), nullptr, DETACHED_PROCESS | CREATE_SUSPENDED);
	Handle thread(info.hThread);
	os_->process = Handle(info.hProcess);
	os_->id = info.dwProcessId;
	os_->commandLine = argv;
	os_->run(thread.get());
}

// Lets the program run once it is in the job.
void Process::Os::run(HANDLE thread)
{
	if (!AssignProcessToJobObject(job.get(), process.get()))
		fail("AssignProcessToJobObject");
	if (ResumeThread(thread) == static_cast<DWORD>(-1))
		fail("ResumeThread");
}

// The launcher runs in the console and starts the program there; standard
// error stays a pipe.  It starts suspended, so that it and the program are
// in the job before either can run.
void Process::Os::startInConsole(const std::vector<std::string> &argv)
{
	if (pseudoConsole().create == nullptr)
		throw std::invalid_argument("this Windows has no pseudo console");
	terminal = true;
	{
		Handle consoleIn, consoleOut;
		makePipe(false, in, consoleIn);
		makePipe(true, out.pipe, consoleOut);
		HRESULT result =
		    pseudoConsole().create(consoleSize, consoleIn.get(), consoleOut.get(), 0, &console);
		if (FAILED(result))
			fail("CreatePseudoConsole", static_cast<DWORD>(result));
	}
	adoptConsoleHosts(job.get());
	// Made after the console, whose host could otherwise inherit it.
	Handle childErr;
	makePipe(true, err.pipe, childErr);

	// The launcher says on the test's own standard error when it starts the
	// program again, and closes it once the program runs: the program's
	// standard error is the pipe's.
	HANDLE notes = nullptr;
	HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
	if (own != nullptr && own != INVALID_HANDLE_VALUE &&
	    !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &notes, 0, TRUE,
	                     DUPLICATE_SAME_ACCESS))
		notes = nullptr;
	Handle notesHeld(notes);
	std::vector<std::string> launched = {program("harness_console"),
	                                     std::to_string(reinterpret_cast<std::uintptr_t>(notes))};
	launched.insert(launched.end(), argv.begin(), argv.end());
	PROCESS_INFORMATION info = start(launched[0], commandLineOf(launched), nullptr, nullptr,
	                                 childErr.get(), console, CREATE_SUSPENDED, notes);
	Handle thread(info.hThread);
	process = Handle(info.hProcess);
	id = info.dwProcessId;
	run(thread.get());
}

Process::~Process() = default;

// At a console, Enter is a CR.
Process::Sent Process::write(const std::string &sent, Clock::time_point deadline)
{
	std::string text = sent;
	if (os_->terminal)
		std::replace(text.begin(), text.end(), '\n', '\r');
	for (std::size_t done = 0; done < text.size();) {
		if (!os_->in)
			return Sent::InputClosed;
		OVERLAPPED overlapped = {};
		overlapped.hEvent = os_->inEvent.get();
		DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 65536));
		if (!WriteFile(os_->in.get(), text.data() + done, chunk, nullptr, &overlapped)) {
			DWORD error = GetLastError();
			if (isClosed(error))
				return Sent::InputClosed;
			if (error != ERROR_IO_PENDING)
				fail("write to the program", error);
		}
		bool late = WaitForSingleObject(overlapped.hEvent, msUntil(deadline)) != WAIT_OBJECT_0;
		if (late)
			CancelIoEx(os_->in.get(), &overlapped);
		DWORD n = 0;
		if (!GetOverlappedResult(os_->in.get(), &overlapped, &n, TRUE)) {
			DWORD error = GetLastError();
			if (isClosed(error))
				return Sent::InputClosed;
			if (error != ERROR_OPERATION_ABORTED)
				fail("write to the program", error);
		}
		if (late)
			return Sent::TimedOut;
		done += n;
	}
	return Sent::All;
}

// A console's end of input is typed: Ctrl-Z, then Enter.  Closing its input
// would end the console host instead.
void Process::endInput()
{
	if (!os_->terminal)
		os_->in.reset();
	else if (write("\x1a\n", Clock::now() + 10s) != Sent::All)
		throw std::runtime_error("the console did not take its end-of-input character");
}

void Process::stopReading()
{
	if (os_->terminal)
		throw std::invalid_argument("a console's output cannot be left");
	os_->out.close();
}

// A console's output goes on after the program has gone, until the console
// is closed: so that is done once the launcher has exited.
void Process::read(std::string &out, std::string &err, Clock::time_point deadline)
{
	HANDLE events[3];
	DWORD count = 0;
	if (os_->out.start())
		events[count++] = os_->out.event.get();
	if (os_->err.start())
		events[count++] = os_->err.event.get();
	if (os_->console != nullptr && os_->process)
		events[count++] = os_->process.get();
	if (count > 0)
		WaitForMultipleObjects(count, events, FALSE, msUntil(deadline));
	if (!os_->terminal) {
		os_->out.collect(out);
	} else {
		std::string rendered;
		os_->out.collect(rendered);
		os_->screen.read(rendered.data(), rendered.size(), out);
		if (os_->console != nullptr && WaitForSingleObject(os_->process.get(), 0) == WAIT_OBJECT_0)
			os_->closeConsole();
	}
	os_->err.collect(err);
}

bool Process::outEnded() const
{
	return !os_->out.pipe;
}

bool Process::errEnded() const
{
	return !os_->err.pipe;
}

// What a program on pipes started goes with it.  A console's host is in the
// job too, and ends only once the console is closed.
void Process::wait(Clock::time_point deadline, Result &result)
{
	if (WaitForSingleObject(os_->process.get(), msUntil(deadline)) != WAIT_OBJECT_0) {
		result.timedOut = true;
		os_->end();
	} else if (!os_->terminal) {
		endLeftovers(os_->job.get());
	}
	DWORD code = 0;
	if (!result.timedOut && GetExitCodeProcess(os_->process.get(), &code))
		result.status = static_cast<int>(code);
	FILETIME created, exited, kernel, user;
	if (GetProcessTimes(os_->process.get(), &created, &exited, &kernel, &user)) {
		auto ticks = [](const FILETIME &t) {
			return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
		};
		// In units of 100 ns.
		result.cpu = std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
	}
	os_->process.reset();
}

std::string Process::unreadInput() const
{
	if (!os_->file)
		return "";
	LARGE_INTEGER zero = {}, position = {};
	if (!SetFilePointerEx(os_->file.get(), zero, &position, FILE_CURRENT))
		fail("SetFilePointerEx");
	auto at = static_cast<std::size_t>(position.QuadPart);
	return at < os_->fileText.size() ? os_->fileText.substr(at) : "";
}

std::string Process::writtenOutput() const
{
	return "";
}

void Process::suspend(Clock::time_point)
{
	throw std::invalid_argument("Windows has no SIGSTOP to stop a program with");
}

void Process::resume()
{
	throw std::invalid_argument("Windows has no SIGCONT to continue a program with");
}

std::optional<std::chrono::microseconds> Process::processorTime() const
{
	if (os_->terminal || !os_->process ||
	    WaitForSingleObject(os_->process.get(), 0) != WAIT_TIMEOUT)
		return std::nullopt;
	if (underWine())
		return wineProcessorTime(os_->commandLine);
	FILETIME created, exited, kernel, user;
	if (!GetProcessTimes(os_->process.get(), &created, &exited, &kernel, &user))
		return std::nullopt;
	auto ticks = [](const FILETIME &t) {
		return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
	};
	// In units of 100 ns.
	return std::chrono::microseconds((ticks(kernel) + ticks(user)) / 10);
}

long Process::id() const
{
	return static_cast<long>(os_->id);
}

bool hasTerminal()
{
	return pseudoConsole().create != nullptr;
}

bool hasFullDevice()
{
	return false;
}

bool hasOutputLimit()
{
	return false;
}

bool hasJobControl()
{
	return false;
}

// Under wine every other process has used the same 20 ms.
bool hasProcessorTimes()
{
	return !underWine();
}

// Under wine only by the run's marker, which the tests' fixture gives.
bool hasRunningProcessorTimes()
{
	const char *marker = std::getenv("WINE_TEST_RUN");
	return !underWine() || (marker != nullptr && *marker != '\0');
}

} // namespace harness
