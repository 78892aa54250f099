#include "harness.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace harness {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The harness writes into pipes that the program may have left.
const bool pipeSignalIgnored = [] {
	std::signal(SIGPIPE, SIG_IGN);
	return true;
}();

std::vector<std::string> split(const std::string &words)
{
	std::vector<std::string> result;
	std::string word;
	for (char c : words) {
		if (c != ' ') {
			word += c;
		} else if (!word.empty()) {
			result.push_back(word);
			word.clear();
		}
	}
	if (!word.empty())
		result.push_back(word);
	return result;
}

// The launcher (such as an emulator) that runs the programs, if any.
std::vector<std::string> commandLine(const std::string &program,
                                     const std::vector<std::string> &args)
{
	std::vector<std::string> argv = split(TEST_LAUNCHER);
	argv.push_back(program);
	argv.insert(argv.end(), args.begin(), args.end());
	return argv;
}

void makePipe(int fds[2])
{
	if (pipe2(fds, O_CLOEXEC) != 0)
		fail("pipe2");
}

// Starts argv with the given descriptors as its standard streams.  All
// other descriptors of the harness are close-on-exec.
pid_t spawn(const std::vector<std::string> &argv, int in, int out, int err)
{
	std::vector<char *> cargv;
	for (const std::string &a : argv)
		cargv.push_back(const_cast<char *>(a.c_str()));
	cargv.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0)
		fail("fork");
	if (pid == 0) {
		setsid();
		std::signal(SIGPIPE, SIG_DFL);
		if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
			_exit(126);
		execvp(cargv[0], cargv.data());
		_exit(127);
	}
	return pid;
}

// Reaps pid, killing it if it is still there at the deadline.
void reap(pid_t pid, Clock::time_point deadline, Result &result)
{
	int status = 0;
	for (;;) {
		pid_t r = waitpid(pid, &status, WNOHANG);
		if (r == pid)
			break;
		if (r < 0 && errno != EINTR)
			fail("waitpid");
		if (Clock::now() >= deadline) {
			result.timedOut = true;
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			break;
		}
		std::this_thread::sleep_for(1ms);
	}
	result.status = WIFEXITED(status) && !result.timedOut ? WEXITSTATUS(status) : -1;
}

int msUntil(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Appends what is readable on fd to text; false at the end of its data.  A
// terminal whose other side has gone reports EIO, which is the end too.
bool drain(int fd, std::string &text)
{
	char buf[65536];
	ssize_t n = read(fd, buf, sizeof buf);
	if (n < 0 && (errno == EINTR || errno == EAGAIN))
		return true;
	if (n <= 0)
		return false;
	text.append(buf, static_cast<std::size_t>(n));
	return true;
}

} // namespace

std::string program(const std::string &name)
{
	return std::string(TEST_PROGRAM_DIR) + "/" + name + TEST_PROGRAM_SUFFIX;
}

std::string lines(const std::string &text)
{
#if TEST_CRLF
	std::string result;
	for (char c : text) {
		if (c == '\n')
			result += '\r';
		result += c;
	}
	return result;
#else
	return text;
#endif
}

Result run(const std::string &program, const std::vector<std::string> &args,
           const std::string &input, Output output, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	Result result;

	// A file rather than a pipe, so that the program's reads see the input
	// in whole buffers and a case can place a number across two of them.
	std::string path = (std::filesystem::temp_directory_path() / "harness-input-XXXXXX").string();
	int in = mkostemp(path.data(), O_CLOEXEC);
	if (in < 0)
		fail("mkostemp");
	unlink(path.c_str());
	for (std::size_t done = 0; done < input.size();) {
		ssize_t n = write(in, input.data() + done, input.size() - done);
		if (n <= 0)
			fail("write");
		done += static_cast<std::size_t>(n);
	}
	lseek(in, 0, SEEK_SET);

	int outPipe[2] = {-1, -1};
	int childOut;
	if (output == Output::Full) {
		childOut = open("/dev/full", O_WRONLY | O_CLOEXEC);
		if (childOut < 0)
			fail("open /dev/full");
	} else {
		makePipe(outPipe);
		childOut = outPipe[1];
		if (output == Output::ClosedPipe) {
			close(outPipe[0]);
			outPipe[0] = -1;
		}
	}
	int errPipe[2];
	makePipe(errPipe);

	pid_t pid = spawn(commandLine(program, args), in, childOut, errPipe[1]);
	close(in);
	close(childOut);
	close(errPipe[1]);

	struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
	std::string *texts[2] = {&result.out, &result.err};
	while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < deadline) {
		if (poll(fds, 2, msUntil(deadline)) < 0 && errno != EINTR)
			fail("poll");
		for (int i = 0; i < 2; ++i) {
			if (fds[i].fd >= 0 && fds[i].revents != 0 && !drain(fds[i].fd, *texts[i])) {
				close(fds[i].fd);
				fds[i].fd = -1;
			}
		}
	}
	for (struct pollfd &p : fds)
		if (p.fd >= 0)
			close(p.fd);
	reap(pid, deadline, result);
	return result;
}

Conversation::Conversation(const std::string &program, Channel channel) : channel_(channel)
{
	int errPipe[2];
	makePipe(errPipe);
	int childIn, childOut;
	if (channel == Channel::Pipes) {
		int inPipe[2], outPipe[2];
		makePipe(inPipe);
		makePipe(outPipe);
		in_ = inPipe[1];
		out_ = outPipe[0];
		childIn = inPipe[0];
		childOut = outPipe[1];
	} else {
		int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			fail("posix_openpt");
		int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
		if (slave < 0)
			fail("open terminal");
		// A line-editing terminal, so input arrives a line at a time, but
		// without echo and output processing, so the output is the program's
		// bytes alone.
		struct termios t;
		if (tcgetattr(slave, &t) != 0)
			fail("tcgetattr");
		t.c_lflag |= ICANON;
		t.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
		t.c_oflag &= static_cast<tcflag_t>(~OPOST);
		t.c_cc[VEOF] = 4;
		if (tcsetattr(slave, TCSANOW, &t) != 0)
			fail("tcsetattr");
		in_ = master;
		out_ = fcntl(master, F_DUPFD_CLOEXEC, 0);
		childIn = slave;
		childOut = slave;
	}
	pid_ = spawn(commandLine(program, {}), childIn, childOut, errPipe[1]);
	close(childIn);
	if (childOut != childIn)
		close(childOut);
	close(errPipe[1]);
	err_ = errPipe[0];
}

Conversation::~Conversation()
{
	if (pid_ > 0) {
		kill(pid_, SIGKILL);
		waitpid(pid_, nullptr, 0);
	}
	for (int fd : {in_, out_, err_})
		if (fd >= 0)
			close(fd);
}

bool Conversation::readSome(Clock::time_point deadline)
{
	struct pollfd fds[2] = {{ended_ ? -1 : out_, POLLIN, 0}, {err_, POLLIN, 0}};
	if (poll(fds, 2, msUntil(deadline)) < 0 && errno != EINTR)
		fail("poll");
	if (fds[1].revents != 0 && !drain(err_, errText_)) {
		close(err_);
		err_ = -1;
	}
	if (fds[0].revents != 0 && !drain(out_, got_))
		ended_ = true;
	return !ended_;
}

bool Conversation::expect(const std::string &text, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	while (got_.size() < text.size() && text.compare(0, got_.size(), got_) == 0 &&
	       Clock::now() < deadline && readSome(deadline)) {
	}
	if (got_ != text)
		return false;
	got_.clear();
	return true;
}

bool Conversation::quietFor(std::chrono::milliseconds time)
{
	Clock::time_point deadline = Clock::now() + time;
	std::size_t before = got_.size();
	while (Clock::now() < deadline && got_.size() == before && readSome(deadline)) {
	}
	return got_.size() == before && !ended_;
}

void Conversation::send(const std::string &text)
{
	for (std::size_t done = 0; done < text.size();) {
		ssize_t n = write(in_, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			fail("write to the program");
		done += static_cast<std::size_t>(n);
	}
}

void Conversation::endInput()
{
	if (channel_ == Channel::Terminal) {
		send("\x04");
	} else {
		close(in_);
		in_ = -1;
	}
}

Result Conversation::finish(std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	while ((!ended_ || err_ >= 0) && Clock::now() < deadline) {
		if (ended_) {
			struct pollfd p = {err_, POLLIN, 0};
			if (poll(&p, 1, msUntil(deadline)) > 0 && !drain(err_, errText_)) {
				close(err_);
				err_ = -1;
			}
		} else {
			readSome(deadline);
		}
	}
	Result result;
	reap(pid_, deadline, result);
	pid_ = -1;
	result.out = got_;
	result.err = errText_;
	got_.clear();
	return result;
}

} // namespace harness
