// The harness's programs on POSIX systems: fork and exec, pipes and a
// pseudo-terminal, poll for every deadline.

#include "proc_stat.hpp"
#include "process.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace harness {

namespace {

[[noreturn]] void fail(const std::string &what, int error)
{
	throw std::runtime_error(what + ": " + std::strerror(error));
}

// errno is taken before anything else can change it.
[[noreturn]] void fail(const char *what)
{
	int error = errno;
	fail(std::string(what), error);
}

// The harness writes into pipes that the program may have left.
const bool pipeSignalIgnored = [] {
	std::signal(SIGPIPE, SIG_IGN);
	return true;
}();

// One descriptor, closed when it goes.
class Fd {
public:
	Fd() = default;
	explicit Fd(int fd) : fd_(fd) {}
	Fd(Fd &&other) noexcept : fd_(other.release()) {}
	Fd &operator=(Fd &&other) noexcept
	{
		std::swap(fd_, other.fd_);
		return *this;
	}
	~Fd() { reset(); }
	int get() const { return fd_; }
	explicit operator bool() const { return fd_ >= 0; }
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}
	void reset()
	{
		if (fd_ >= 0)
			close(fd_);
		fd_ = -1;
	}

private:
	int fd_ = -1;
};

// fd, owned, close-on-exec and moved above 2: a test started with one of
// its standard streams closed would otherwise get that number back, and
// dup2() onto the same number would leave the program without it.  A
// negative fd stays as it is, with the errno of the call that made it.
Fd owned(int fd)
{
	if (fd < 0)
		return Fd();
	Fd original(fd);
	Fd result(fcntl(fd, F_DUPFD_CLOEXEC, 3));
	if (!result)
		fail("fcntl");
	return result;
}

// pipe2() with O_CLOEXEC is not on every POSIX system.
void makePipe(Fd &readEnd, Fd &writeEnd)
{
	int fds[2];
	if (pipe(fds) != 0)
		fail("pipe");
	Fd first(fds[0]), second(fds[1]);
	readEnd = owned(first.release());
	writeEnd = owned(second.release());
}

// A file of the harness's own, gone once its last descriptor is closed.
Fd temporaryFile(const char *name)
{
	std::string path = (std::filesystem::temp_directory_path() / name).string();
	Fd file = owned(mkstemp(path.data()));
	if (!file)
		fail("mkstemp");
	unlink(path.c_str());
	return file;
}

Fd inputFile(const std::string &text)
{
	Fd file = temporaryFile("harness-input-XXXXXX");
	for (std::size_t done = 0; done < text.size();) {
		ssize_t n = ::write(file.get(), text.data() + done, text.size() - done);
		if (n <= 0)
			fail("write input file");
		done += static_cast<std::size_t>(n);
	}
	if (lseek(file.get(), 0, SEEK_SET) != 0)
		fail("lseek");
	return file;
}

// A line-editing terminal, so input arrives a line at a time, but without
// echo and output processing, so the output is the program's bytes alone.
void openTerminal(Fd &master, Fd &slave)
{
	master = owned(posix_openpt(O_RDWR | O_NOCTTY));
	if (!master || grantpt(master.get()) != 0 || unlockpt(master.get()) != 0)
		fail("posix_openpt");
	const char *name = ptsname(master.get());
	if (name == nullptr)
		fail("ptsname");
	slave = owned(open(name, O_RDWR | O_NOCTTY));
	if (!slave)
		fail("open terminal");
	struct termios t;
	if (tcgetattr(slave.get(), &t) != 0)
		fail("tcgetattr");
	t.c_lflag |= ICANON;
	t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
	t.c_oflag &= static_cast<tcflag_t>(~OPOST);
	t.c_cc[VEOF] = 4;
	if (tcsetattr(slave.get(), TCSANOW, &t) != 0)
		fail("tcsetattr");
}

Fd duplicate(const Fd &fd)
{
	Fd copy(fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
	if (!copy)
		fail("fcntl");
	return copy;
}

int msUntil(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Appends what is readable on fd to text; false at the end of its data.  A
// terminal whose other side has gone reports EIO, which is the end too.
bool drain(const Fd &fd, std::string &text)
{
	char buf[65536];
	ssize_t n = ::read(fd.get(), buf, sizeof buf);
	if (n < 0 && (errno == EINTR || errno == EAGAIN))
		return true;
	if (n <= 0)
		return false;
	text.append(buf, static_cast<std::size_t>(n));
	return true;
}

// In the child between fork and exec, so only async-signal-safe calls.
// Nothing but descriptors 0 to 2 may reach the program, and no signal
// ignored or blocked: a shell's background job or nohup starts the test
// with some ignored, and the harness ignores SIGPIPE itself.  The one
// exception is an output limit: past it a write would kill the program by
// SIGXFSZ instead of failing.
[[noreturn]] void becomeProgram(char *const argv[], int in, int out, int err, int report,
                                int openMax, const struct rlimit *outputLimit)
{
	// A session of its own: no signal from the harness's terminal.
	setsid();
	struct sigaction byDefault = {};
	byDefault.sa_handler = SIG_DFL;
	for (int s = 1; s < NSIG; ++s)
		sigaction(s, &byDefault, nullptr);
	sigset_t none;
	sigemptyset(&none);
	sigprocmask(SIG_SETMASK, &none, nullptr);
	if (outputLimit != nullptr) {
		struct sigaction ignored = {};
		ignored.sa_handler = SIG_IGN;
		if (sigaction(SIGXFSZ, &ignored, nullptr) != 0 ||
		    setrlimit(RLIMIT_FSIZE, outputLimit) != 0) {
			int e = errno;
			(void)!::write(report, &e, sizeof e);
			_exit(127);
		}
	}
	// Every descriptor of the harness is above 2, so each dup2() makes a new
	// one, without close-on-exec.  The report moves to 3, the first left
	// open; it keeps close-on-exec.
	if (dup2(in, 0) == 0 && dup2(out, 1) == 1 && dup2(err, 2) == 2 &&
	    (report == 3 || dup2(report, 3) == 3) && fcntl(3, F_SETFD, FD_CLOEXEC) == 0) {
		report = 3;
#ifdef __NR_close_range
		// The system call itself: C libraries older than the call lack it.
		if (syscall(__NR_close_range, 4u, ~0u, 0u) != 0)
#endif
			for (int fd = 4; fd < openMax; ++fd)
				close(fd);
		execvp(argv[0], argv);
	}
	int e = errno;
	(void)!::write(report, &e, sizeof e);
	_exit(127);
}

} // namespace

struct Process::Os {
	pid_t pid = -1; // until it is reaped
	pid_t id = -1;
	Fd in;  // the harness writes the program's input here
	Fd out; // and reads its output here
	Fd err;
	bool terminal = false;
	// An input file, which shares its offset with the program's, and what
	// it holds.
	Fd file;
	std::string fileText;
	// An Output::Limited file.
	Fd outFile;

	~Os()
	{
		if (pid > 0) {
			kill(-pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
};

Process::Process(const std::vector<std::string> &argv, Input input, const std::string &text,
                 Output output, Streams streams, std::size_t room)
    : os_(std::make_unique<Os>())
{
	if (input == Input::Terminal && output != Output::Captured)
		throw std::invalid_argument("a terminal is the program's output too");
	os_->terminal = input == Input::Terminal;

	Fd childIn, childOut, childErr;
	if (input == Input::File) {
		childIn = inputFile(text);
		os_->file = duplicate(childIn);
		os_->fileText = text;
	} else if (input == Input::Unreadable) {
		childIn = owned(open("/dev/null", O_WRONLY));
		if (!childIn)
			fail("open /dev/null");
	} else if (input == Input::Pipe) {
		makePipe(childIn, os_->in);
	} else {
		openTerminal(os_->in, childIn);
		os_->out = duplicate(os_->in);
		childOut = duplicate(childIn);
	}
	if (os_->in && fcntl(os_->in.get(), F_SETFL, O_NONBLOCK) != 0)
		fail("fcntl");
	// The limit is the soft one, within the hard one the harness has.
	struct rlimit outputLimit = {};
	if (output == Output::Full) {
		childOut = owned(open("/dev/full", O_WRONLY));
		if (!childOut)
			fail("open /dev/full");
	} else if (output == Output::Limited) {
		if (getrlimit(RLIMIT_FSIZE, &outputLimit) != 0)
			fail("getrlimit");
		if (outputLimit.rlim_max != RLIM_INFINITY && outputLimit.rlim_max < room)
			throw std::invalid_argument("an output limit past the hard limit on file size");
		outputLimit.rlim_cur = static_cast<rlim_t>(room);
		childOut = temporaryFile("harness-output-XXXXXX");
		os_->outFile = duplicate(childOut);
	} else if (!childOut) {
		makePipe(os_->out, childOut);
	}
	// The flag is the open file's, which the program shares; the harness's
	// ends are files of their own.
	if (streams == Streams::NonBlocking) {
		for (const Fd *fd : {&childIn, &childOut}) {
			int flags = fcntl(fd->get(), F_GETFL);
			if (flags < 0 || fcntl(fd->get(), F_SETFL, flags | O_NONBLOCK) != 0)
				fail("fcntl");
		}
	}
	makePipe(os_->err, childErr);
	// The child reports here why it could not start; a successful exec
	// closes it unwritten.
	Fd reportRead, reportWrite;
	makePipe(reportRead, reportWrite);

	std::vector<char *> cargv;
	for (const std::string &a : argv)
		cargv.push_back(const_cast<char *>(a.c_str()));
	cargv.push_back(nullptr);
	// Where close_range() is missing, the child closes each number below the
	// limit on open descriptors; no limit, or a vast one, counts as 2^20.
	long openMax = sysconf(_SC_OPEN_MAX);
	if (openMax < 0 || openMax > 1 << 20)
		openMax = 1 << 20;

	pid_t pid = fork();
	if (pid < 0)
		fail("fork");
	if (pid == 0)
		becomeProgram(cargv.data(), childIn.get(), childOut.get(), childErr.get(),
		              reportWrite.get(), static_cast<int>(openMax),
		              output == Output::Limited ? &outputLimit : nullptr);
	os_->pid = os_->id = pid;
	reportWrite.reset();
	int e = 0;
	ssize_t n;
	while ((n = ::read(reportRead.get(), &e, sizeof e)) < 0 && errno == EINTR) {
	}
	if (n == static_cast<ssize_t>(sizeof e))
		fail("cannot start " + argv[0], e);
}

Process::~Process() = default;

Process::Sent Process::write(const std::string &text, Clock::time_point deadline)
{
	for (std::size_t done = 0; done < text.size();) {
		if (!os_->in)
			return Sent::InputClosed;
		ssize_t n = ::write(os_->in.get(), text.data() + done, text.size() - done);
		if (n > 0) {
			done += static_cast<std::size_t>(n);
			continue;
		}
		if (n < 0 && errno == EPIPE)
			return Sent::InputClosed;
		if (n < 0 && errno != EINTR && errno != EAGAIN)
			fail("write to the program");
		if (Clock::now() >= deadline)
			return Sent::TimedOut;
		struct pollfd p = {os_->in.get(), POLLOUT, 0};
		if (poll(&p, 1, msUntil(deadline)) < 0 && errno != EINTR)
			fail("poll");
	}
	return Sent::All;
}

void Process::endInput()
{
	if (!os_->terminal) {
		os_->in.reset();
	} else if (write("\x04", Clock::now() + 10s) != Sent::All) {
		throw std::runtime_error("the terminal did not take its end-of-file character");
	}
}

void Process::stopReading()
{
	if (os_->terminal)
		throw std::invalid_argument("a terminal's output cannot be left");
	os_->out.reset();
}

void Process::read(std::string &out, std::string &err, Clock::time_point deadline)
{
	struct pollfd fds[2] = {{os_->out.get(), POLLIN, 0}, {os_->err.get(), POLLIN, 0}};
	if (fds[0].fd < 0 && fds[1].fd < 0)
		return;
	if (poll(fds, 2, msUntil(deadline)) < 0 && errno != EINTR)
		fail("poll");
	if (fds[0].revents != 0 && !drain(os_->out, out))
		os_->out.reset();
	if (fds[1].revents != 0 && !drain(os_->err, err))
		os_->err.reset();
}

bool Process::outEnded() const
{
	return !os_->out;
}

bool Process::errEnded() const
{
	return !os_->err;
}

// The program leads a session of its own: what it started in it goes with
// it, while the program is not yet reaped and so its ID still its own.
void Process::wait(Clock::time_point deadline, Result &result)
{
	for (;;) {
		siginfo_t info = {};
		if (waitid(P_PID, static_cast<id_t>(os_->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
		    errno != EINTR)
			fail("waitid");
		if (info.si_pid == os_->pid)
			break;
		if (Clock::now() >= deadline) {
			result.timedOut = true;
			break;
		}
		std::this_thread::sleep_for(1ms);
	}
	kill(-os_->pid, SIGKILL);
	int status = 0;
	struct rusage usage = {};
	while (wait4(os_->pid, &status, 0, &usage) < 0)
		if (errno != EINTR)
			fail("wait4");
	os_->pid = -1;
	result.status = WIFEXITED(status) && !result.timedOut ? WEXITSTATUS(status) : -1;
	auto time = [](const struct timeval &t) {
		return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
	};
	result.cpu = time(usage.ru_utime) + time(usage.ru_stime);
}

std::string Process::unreadInput() const
{
	if (!os_->file)
		return "";
	off_t offset = lseek(os_->file.get(), 0, SEEK_CUR);
	if (offset < 0)
		fail("lseek");
	auto at = static_cast<std::size_t>(offset);
	return at < os_->fileText.size() ? os_->fileText.substr(at) : "";
}

// Read from its start, whatever the shared offset: the file holds only
// what the program wrote.
std::string Process::writtenOutput() const
{
	std::string text;
	if (!os_->outFile)
		return text;
	char buf[65536];
	for (off_t at = 0;;) {
		ssize_t n = pread(os_->outFile.get(), buf, sizeof buf, at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			fail("read output file");
		if (n == 0)
			return text;
		text.append(buf, static_cast<std::size_t>(n));
		at += n;
	}
}

// A reaped program's pid is -1, which kill() takes for every process.
void Process::suspend(Clock::time_point deadline)
{
	if (os_->pid <= 0)
		throw std::logic_error("the program has already been waited for");
	if (kill(os_->pid, SIGSTOP) != 0)
		fail("kill");
	// WNOWAIT: the stop, or an exit meanwhile, is seen but left for wait().
	for (;;) {
		siginfo_t info = {};
		if (waitid(P_PID, static_cast<id_t>(os_->pid), &info,
		           WSTOPPED | WEXITED | WNOWAIT | WNOHANG) != 0 &&
		    errno != EINTR)
			fail("waitid");
		if (info.si_pid == os_->pid)
			return;
		if (Clock::now() >= deadline)
			throw std::runtime_error("the program did not stop in time");
		std::this_thread::sleep_for(1ms);
	}
}

void Process::resume()
{
	if (os_->pid <= 0)
		throw std::logic_error("the program has already been waited for");
	if (kill(os_->pid, SIGCONT) != 0)
		fail("kill");
}

// From its stat line.  Only a running program's: once reaped, its ID may
// be another's.
std::optional<std::chrono::microseconds> Process::processorTime() const
{
#ifdef __linux__
	if (os_->pid <= 0)
		return std::nullopt;
	std::ifstream file("/proc/" + std::to_string(os_->pid) + "/stat");
	std::string line;
	std::getline(file, line);
	std::optional<long long> used = statTicks(line);
	long ticks = sysconf(_SC_CLK_TCK);
	if (!used || ticks <= 0)
		return std::nullopt;
	return std::chrono::microseconds(*used * 1000000 / ticks);
#else
	return std::nullopt;
#endif
}

long Process::id() const
{
	return static_cast<long>(os_->id);
}

bool hasTerminal()
{
	return true;
}

bool hasFullDevice()
{
	return access("/dev/full", W_OK) == 0;
}

bool hasOutputLimit()
{
	return true;
}

bool hasJobControl()
{
	return true;
}

bool hasProcessorTimes()
{
	return true;
}

// Read from /proc, which only Linux has in that form.
bool hasRunningProcessorTimes()
{
#ifdef __linux__
	return true;
#else
	return false;
#endif
}

} // namespace harness
