// The harness's programs on Windows: CreateProcess, and pipes whose
// harness ends are overlapped, so that every read and write waits no longer
// than its deadline.

#include "process.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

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
	throw std::runtime_error(what + ": " + (reason.empty() ? "error " + std::to_string(error)
	                                                        : reason));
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
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	programEnd = Handle(CreateFileA(name.c_str(), harnessReads ? GENERIC_WRITE : GENERIC_READ, 0,
	                                &inherited, OPEN_EXISTING, 0, nullptr));
	if (!programEnd)
		fail("open pipe");
}

// A temporary file that holds text, deleted once the last handle goes.
Handle inputFile(const std::string &text)
{
	char dir[MAX_PATH + 1], path[MAX_PATH + 1];
	if (GetTempPathA(static_cast<DWORD>(sizeof dir), dir) == 0 ||
	    GetTempFileNameA(dir, "hin", 0, path) == 0)
		fail("temporary file name");
	SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
	Handle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
	                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
	                        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
	                        nullptr));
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

// An initialised attribute list, deleted when it goes.
struct AttributeList {
	LPPROC_THREAD_ATTRIBUTE_LIST list;
	~AttributeList() { DeleteProcThreadAttributeList(list); }
};

} // namespace

struct Process::Os {
	Handle process;
	DWORD id = 0;
	Handle in; // the harness writes the program's input here
	Handle inEvent = makeEvent();
	Reader out, err;

	~Os()
	{
		if (process) {
			TerminateProcess(process.get(), 1);
			WaitForSingleObject(process.get(), 10000);
		}
	}
};

Process::Process(const std::vector<std::string> &argv, Input input, const std::string &text,
                 Output output, Streams streams)
    : os_(std::make_unique<Os>())
{
	if (streams == Streams::NonBlocking)
		throw std::invalid_argument("the C runtime's streams on Windows never report EAGAIN");
	if (input == Input::Terminal)
		throw std::invalid_argument("Windows has no pseudo-terminal for a program's streams");
	if (output == Output::Full)
		throw std::invalid_argument("Windows has no device whose writes fail for want of space");

	Handle childIn, childOut, childErr;
	if (input == Input::File)
		childIn = inputFile(text);
	else
		makePipe(false, os_->in, childIn);
	makePipe(true, os_->out.pipe, childOut);
	makePipe(true, os_->err.pipe, childErr);

	std::wstring commandLine;
	for (const std::string &arg : argv)
		commandLine += (commandLine.empty() ? L"" : L" ") + quoted(wide(arg));

	// The program inherits its three handles and no other: without the
	// list it would get every inheritable handle of the test process, its
	// own standard streams among them, and could hold them open past the
	// test.  The three are distinct handles, as the list requires.
	HANDLE inherited[] = {childIn.get(), childOut.get(), childErr.get()};
	SIZE_T size = 0;
	InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
	std::vector<char> attributes(size);
	STARTUPINFOEXW startup = {};
	startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
	if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size))
		fail("InitializeProcThreadAttributeList");
	AttributeList list{startup.lpAttributeList};
	if (!UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
	                               inherited, sizeof inherited, nullptr, nullptr))
		fail("UpdateProcThreadAttribute");
	startup.StartupInfo.cb = static_cast<DWORD>(sizeof startup);
	startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
	startup.StartupInfo.hStdInput = childIn.get();
	startup.StartupInfo.hStdOutput = childOut.get();
	startup.StartupInfo.hStdError = childErr.get();
	PROCESS_INFORMATION info = {};
	// No console window: the program's streams are these pipes.
	if (!CreateProcessW(wide(argv[0]).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
	                    CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
	                    &startup.StartupInfo, &info)) {
		DWORD error = GetLastError();
		fail("cannot start " + argv[0], error);
	}
	CloseHandle(info.hThread);
	os_->process = Handle(info.hProcess);
	os_->id = info.dwProcessId;
}

Process::~Process() = default;

Process::Sent Process::write(const std::string &text, Clock::time_point deadline)
{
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

void Process::endInput()
{
	os_->in.reset();
}

void Process::stopReading()
{
	os_->out.close();
}

void Process::read(std::string &out, std::string &err, Clock::time_point deadline)
{
	HANDLE events[2];
	DWORD count = 0;
	if (os_->out.start())
		events[count++] = os_->out.event.get();
	if (os_->err.start())
		events[count++] = os_->err.event.get();
	if (count > 0)
		WaitForMultipleObjects(count, events, FALSE, msUntil(deadline));
	os_->out.collect(out);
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

void Process::wait(Clock::time_point deadline, Result &result)
{
	if (WaitForSingleObject(os_->process.get(), msUntil(deadline)) != WAIT_OBJECT_0) {
		result.timedOut = true;
		TerminateProcess(os_->process.get(), 1);
		WaitForSingleObject(os_->process.get(), 10000);
	}
	DWORD code = 0;
	if (!result.timedOut && GetExitCodeProcess(os_->process.get(), &code))
		result.status = static_cast<int>(code);
	os_->process.reset();
}

void Process::suspend(Clock::time_point)
{
	throw std::invalid_argument("Windows has no SIGSTOP to stop a program with");
}

void Process::resume()
{
	throw std::invalid_argument("Windows has no SIGCONT to continue a program with");
}

long Process::id() const
{
	return static_cast<long>(os_->id);
}

bool hasTerminal()
{
	return false;
}

bool hasFullDevice()
{
	return false;
}

bool hasNonBlockingStreams()
{
	return false;
}

bool hasJobControl()
{
	return false;
}

} // namespace harness
