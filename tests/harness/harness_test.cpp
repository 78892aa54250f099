// The harness's own promises, each shown with harness_child.  A deadline
// that does not fire shows as a test that hangs until ctest's timeout.

#include "harness.hpp"
#include "proc_stat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using harness::Conversation;
using harness::lines;
using namespace std::chrono_literals;

// A pipe whose write end this test leaves inheritable, as a test process's
// own standard streams or a descriptor it was started with (9>file) are:
// none of them may reach a program.
#ifdef _WIN32
class Leak {
public:
	Leak()
	{
		SECURITY_ATTRIBUTES inherited = {static_cast<DWORD>(sizeof inherited), nullptr, TRUE};
		if (!CreatePipe(&read_, &write_, &inherited, 0))
			throw std::runtime_error("CreatePipe");
	}
	~Leak()
	{
		CloseHandle(read_);
		CloseHandle(write_);
	}
	std::string name() const { return std::to_string(reinterpret_cast<uintptr_t>(write_)); }
	bool reached() const
	{
		DWORD n = 0;
		return PeekNamedPipe(read_, nullptr, 0, nullptr, &n, nullptr) && n > 0;
	}

private:
	HANDLE read_ = nullptr, write_ = nullptr;
};

// A program, watched through a handle taken while it surely runs: once it
// has gone, its process ID may be another process's, which must not be
// touched.
class Watch {
public:
	explicit Watch(long id)
	    : h_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id)))
	{
		if (h_ == nullptr)
			throw std::runtime_error("OpenProcess");
	}
	~Watch() { CloseHandle(h_); }
	Watch(const Watch &) = delete;
	Watch &operator=(const Watch &) = delete;

	// True if the program is still running, which this then ends: left
	// running, it could hold the test's output open and the run with it.
	bool endIfRunning()
	{
		bool running = WaitForSingleObject(h_, 0) == WAIT_TIMEOUT;
		if (running) {
			TerminateProcess(h_, 1);
			WaitForSingleObject(h_, 10000);
		}
		return running;
	}

	// True once the program has exited, if it does within the time.
	bool goneWithin(std::chrono::milliseconds time)
	{
		return WaitForSingleObject(h_, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
	}

private:
	HANDLE h_;
};

// Any process, such as one that a program started: on Windows a handle
// watches it as well as one of this process's own.
using Descendant = Watch;

long thisProcess()
{
	return static_cast<long>(GetCurrentProcessId());
}

// An environment variable of this process, and so of the programs it
// starts, set for a while.
class Setting {
public:
	Setting(const char *name, const std::string &value) : name_(name)
	{
		char old[32768];
		DWORD n = GetEnvironmentVariableA(name, old, static_cast<DWORD>(sizeof old));
		if (n > 0 && n < sizeof old)
			old_ = std::string(old, n);
		SetEnvironmentVariableA(name, value.c_str());
	}
	~Setting() { SetEnvironmentVariableA(name_, old_ ? old_->c_str() : nullptr); }
	Setting(const Setting &) = delete;
	Setting &operator=(const Setting &) = delete;

private:
	const char *name_;
	std::optional<std::string> old_;
};

bool underWine()
{
	HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
	return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
class Leak {
public:
	Leak()
	{
		if (pipe(fds_) != 0 || fcntl(fds_[0], F_SETFL, O_NONBLOCK) != 0)
			throw std::runtime_error("pipe");
	}
	~Leak()
	{
		close(fds_[0]);
		close(fds_[1]);
	}
	std::string name() const { return std::to_string(fds_[1]); }
	bool reached() const
	{
		char c;
		return read(fds_[0], &c, 1) == 1;
	}

private:
	int fds_[2] = {-1, -1};
};

// A program, asked after through waitpid(), which answers only for this
// process's own children: once reaped, the pid may be another process's,
// which must not be touched.
class Watch {
public:
	explicit Watch(long id) : pid_(static_cast<pid_t>(id))
	{
		if (pid_ <= 0)
			throw std::invalid_argument("no process ID");
	}

	// True if the program is still there, which this then ends: left
	// running, it could hold the test's output open and the run with it.
	// One that has exited but is not reaped is still there.
	bool endIfRunning()
	{
		pid_t r = waitpid(pid_, nullptr, WNOHANG);
		if (r < 0)
			return false;
		if (r == 0) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
		return true;
	}

private:
	pid_t pid_;
};

long thisProcess()
{
	return static_cast<long>(getpid());
}

class Setting {
public:
	Setting(const char *name, const std::string &value) : name_(name)
	{
		if (const char *old = std::getenv(name))
			old_ = old;
		setenv(name, value.c_str(), 1);
	}
	~Setting()
	{
		if (old_)
			setenv(name_, old_->c_str(), 1);
		else
			unsetenv(name_);
	}
	Setting(const Setting &) = delete;
	Setting &operator=(const Setting &) = delete;

private:
	const char *name_;
	std::optional<std::string> old_;
};

#ifdef __linux__
// A process that another one started, which waitpid() does not answer
// for: watched by its ID and the time it started, read from /proc, which
// together never name another process.
class Descendant {
public:
	explicit Descendant(long id)
	    : pid_(static_cast<pid_t>(id)), stat_("/proc/" + std::to_string(id) + "/stat")
	{
		std::string state;
		if (pid_ <= 0 || !read(state, start_))
			throw std::invalid_argument("no process " + std::to_string(id));
	}

	// True once the process has exited, if it does within the time: a
	// zombie has.
	bool goneWithin(std::chrono::milliseconds time)
	{
		auto deadline = std::chrono::steady_clock::now() + time;
		while (running()) {
			if (std::chrono::steady_clock::now() >= deadline)
				return false;
			std::this_thread::sleep_for(10ms);
		}
		return true;
	}

	// True if the process still runs, which this then ends, as Watch does.
	bool endIfRunning()
	{
		bool was = running();
		if (was)
			kill(pid_, SIGKILL);
		return was;
	}

private:
	// The state and the start time, fields 3 and 22 of the stat line.
	bool read(std::string &state, std::string &start) const
	{
		std::ifstream file(stat_);
		std::string line;
		std::getline(file, line);
		std::vector<std::string> fields = harness::statFields(line);
		if (fields.size() < 20)
			return false;
		state = fields[0];
		start = fields[19];
		return true;
	}

	bool running() const
	{
		std::string state, start;
		return read(state, start) && start == start_ && state != "Z" && state != "X";
	}

	pid_t pid_;
	std::string stat_;
	std::string start_;
};
#endif
#endif

std::string child()
{
	return harness::program("harness_child");
}

// Longer than any test may take: only the harness ends it.
const std::string forever = "sleep:3600000";

Conversation talk(const std::vector<std::string> &steps)
{
	return Conversation(child(), Conversation::Channel::Pipes, harness::Output::Captured, steps);
}

// The process ID on the first line that the conversation brings, such as
// harness_child's spawn step writes; 0 if no line comes.
long idFrom(Conversation &c)
{
	auto deadline = std::chrono::steady_clock::now() + 10s;
	while (c.got().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
		std::size_t before = c.got().size();
		c.quietFor(std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now()));
		// Nothing came: the time is up, or the output has ended.
		if (c.got().size() == before)
			break;
	}
	return std::strtol(c.got().c_str(), nullptr, 10);
}

TEST(Deadlines, ExpectGivesUpOnAProgramThatSaysNothing)
{
	Conversation c = talk({forever});
	EXPECT_FALSE(c.expect("a prompt", 200ms));
	EXPECT_EQ(c.got(), "");
}

TEST(Deadlines, SendGivesUpOnAProgramThatDoesNotRead)
{
	Conversation c = talk({forever});
	// Far more than any pipe holds.
	EXPECT_THROW(c.send(std::string(1 << 22, 'x'), 200ms), std::runtime_error);
}

TEST(Deadlines, FinishKillsAProgramThatDoesNotEnd)
{
	Conversation c = talk({forever});
	Watch program(c.id());
	harness::Result r = c.finish(200ms);
	EXPECT_TRUE(r.timedOut);
	EXPECT_EQ(r.status, -1);
	EXPECT_FALSE(program.endIfRunning()) << "the program outlived finish()";
}

// The program has exited, but what it started still holds its output: the
// conversation has not ended by the deadline.
TEST(Deadlines, FinishTimesOutOnOutputStillOpen)
{
	Conversation c = talk({"hold:5000"});
	harness::Result r = c.finish(500ms);
	EXPECT_TRUE(r.timedOut);
	// What the program started goes with it, and its output ends.
	EXPECT_FALSE(c.quietFor(2s)) << "what the program started still holds its output";
}

// A program that has closed its output but lives on has not finished at
// the deadline either.  Under wine a program's output ends only once it
// exits: there, the output is still open too.
TEST(Deadlines, FinishTimesOutOnAProgramThatClosedItsOutput)
{
	Conversation c = talk({"close:out", "close:err", forever});
	Watch program(c.id());
#ifndef _WIN32
	ASSERT_FALSE(c.quietFor(10s)) << "the program's output did not end";
#endif
	harness::Result r = c.finish(500ms);
	EXPECT_TRUE(r.timedOut);
	EXPECT_EQ(r.status, -1);
	EXPECT_FALSE(program.endIfRunning()) << "the program outlived finish()";
}

TEST(Deadlines, AConversationEndsItsProgram)
{
	std::optional<Watch> program;
	{
		Conversation c = talk({forever});
		program.emplace(c.id());
	}
	EXPECT_FALSE(program->endIfRunning()) << "the program outlived its conversation";
}

// And what the program started, with none of its streams to show for it.
TEST(Deadlines, AConversationEndsWhatItsProgramStarted)
{
#if !defined(_WIN32) && !defined(__linux__)
	GTEST_SKIP() << "only Linux shows another's process, in /proc";
#else
	std::optional<Descendant> started;
	{
		Conversation c = talk({"spawn:3600000", forever});
		started.emplace(idFrom(c));
	}
	EXPECT_TRUE(started->goneWithin(10s)) << "what the program started outlived its conversation";
	started->endIfRunning();
#endif
}

TEST(Expect, WantsTheWholeTextNotAPrefix)
{
	Conversation c = talk({"out:Choice", forever});
	EXPECT_FALSE(c.expect("Choice (1=add", 500ms));
	// What did come is still there for the next expect().
	EXPECT_TRUE(c.expect("Choice")) << testing::PrintToString(c.got());
}

// Well inside its deadline, which a loop that waited for one byte too
// many would wait out.
TEST(Expect, ReturnsOnceTheTextHasCome)
{
	Conversation c = talk({"out:Choice", forever});
	auto start = std::chrono::steady_clock::now();
	EXPECT_TRUE(c.expect("Choice", 20s)) << testing::PrintToString(c.got());
	EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Expect, WaitsForTextThatComesInPieces)
{
	Conversation c = talk({"out:Cho", "sleep:300", "out:ice", forever});
	EXPECT_TRUE(c.expect("Choice")) << testing::PrintToString(c.got());
}

TEST(QuietFor, TrueWhileNothingComes)
{
	Conversation c = talk({forever});
	EXPECT_TRUE(c.quietFor(200ms)) << testing::PrintToString(c.got());
}

TEST(QuietFor, SeesOutputThatComes)
{
	Conversation c = talk({"sleep:200", "out:late", forever});
	EXPECT_FALSE(c.quietFor(10s));
	EXPECT_TRUE(c.expect("late")) << testing::PrintToString(c.got());
}

// Here by exiting: under wine a program's output ends only then.
TEST(QuietFor, FalseOnceTheOutputHasEnded)
{
	Conversation c = talk({});
	EXPECT_FALSE(c.quietFor(10s));
}

// keepSending() is true only once the program no longer reads; at the
// deadline it is false, whether the program still reads or has stopped.
TEST(KeepSending, FalseForAProgramThatLivesOnWithoutReading)
{
	Conversation c = talk({forever});
	EXPECT_FALSE(c.keepSending("1 5 2\n", 500ms));
}

TEST(KeepSending, FalseForAProgramThatReadsOn)
{
	Conversation c = talk({"discard"});
	EXPECT_FALSE(c.keepSending("1 5 2\n", 300ms));
}

TEST(KeepSending, TrueOnceTheProgramHasGone)
{
	Conversation c = talk({});
	EXPECT_TRUE(c.keepSending("1 5 2\n", 10s));
}

TEST(Input, WhatTheProgramDidNotReadIsUnread)
{
	EXPECT_EQ(harness::run(child(), {"take:3"}, "1 5 2 rest").unread, " 2 rest");
	EXPECT_EQ(harness::run(child(), {}, "1 5 2").unread, "1 5 2");
	EXPECT_EQ(harness::run(child(), {"discard"}, "1 5 2").unread, "");
}

// An output with room for 5 bytes: a write that reaches past them takes
// what fits, each one after fails, and the program lives on to exit as it
// would, not killed by SIGXFSZ.  With no room the first write fails.
TEST(Output, LimitedTakesItsRoomThenFailsEachWrite)
{
	if (!harness::hasOutputLimit())
		GTEST_SKIP() << "Windows has no limit on the size of a file to write";
	harness::Result r = harness::runWithRoom(
	    child(), {"write:abc", "write:defg", "write:hi", "write:j", "exit:3"}, "", 5);
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.out, "abcde");
	EXPECT_EQ(r.err, "wrote 3\nwrote 2\nwrite failed\nwrite failed\n");
	harness::Result none = harness::runWithRoom(child(), {"write:abc"}, "", 0);
	EXPECT_EQ(none.status, 0);
	EXPECT_EQ(none.out, "");
	EXPECT_EQ(none.err, "write failed\n");
}

// Its input is a file, as run()'s is, whose unread rest is told.
TEST(Output, LimitedLeavesTheInputUnreadAsRunDoes)
{
	if (!harness::hasOutputLimit())
		GTEST_SKIP() << "Windows has no limit on the size of a file to write";
	harness::Result r = harness::runWithRoom(child(), {"take:3", "write:abc"}, "1 5 2 rest", 2);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, "ab");
	EXPECT_EQ(r.err, "wrote 2\n");
	EXPECT_EQ(r.unread, " 2 rest");
}

TEST(Input, UnreadableFailsEveryRead)
{
	harness::Result r = harness::runUnreadable(child(), {"read", "read"});
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, lines("read failed\nread failed\n"));
}

TEST(Input, ReachesTheProgram)
{
	harness::Result r = harness::run(child(), {"cat"}, "1 5 2");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "1 5 2");
}

TEST(Input, ReachesTheProgramInConversation)
{
	Conversation c = talk({"cat"});
	c.send("1 5 2");
	EXPECT_TRUE(c.expect("1 5 2")) << testing::PrintToString(c.got());
	c.endInput();
	harness::Result r = c.finish();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "");
}

// A test of a program that is not there must say so, not report how the
// program ended.
TEST(Run, SaysWhyAProgramCannotStart)
{
	try {
		harness::run(harness::program("no-such-program"), {}, "");
		FAIL() << "a program that is not there was run";
	} catch (const std::runtime_error &e) {
		EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
	}
}

// The harness ignores SIGPIPE for itself; a program that ignored it too
// would hide a program's own fault.  A shell's background job or nohup
// starts the test with more ignored; SIGUSR1 is blocked here as a parent
// may leave one blocked.
TEST(Program, StartsWithDefaultSignalDispositions)
{
#ifdef _WIN32
	GTEST_SKIP() << "a Windows program inherits no signal dispositions";
#else
	sigset_t usr1, old;
	sigemptyset(&usr1);
	sigaddset(&usr1, SIGUSR1);
	ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
	harness::Result r = harness::run(child(), {"signals"}, "");
	pthread_sigmask(SIG_SETMASK, &old, nullptr);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "ignored:\nblocked:\n");
#endif
}

// Processor time, not time on the clock.
TEST(Program, ItsProcessorTimeIsCounted)
{
	if (!harness::hasProcessorTimes())
		GTEST_SKIP() << "wine keeps no processor time of another process";
	harness::Result spinning = harness::run(child(), {"spin:300"}, "");
	harness::Result sleeping = harness::run(child(), {"sleep:300"}, "");
	EXPECT_EQ(spinning.status, 0);
	EXPECT_GE(spinning.cpu, 300ms) << spinning.cpu.count() << " us";
	EXPECT_LT(sleeping.cpu, spinning.cpu - 200ms)
	    << sleeping.cpu.count() << " us asleep, " << spinning.cpu.count() << " us spinning";
}

// A copy of harness_child under another name, in a folder of this test
// process's own, removed with it.
class Renamed {
public:
	explicit Renamed(const std::string &name)
	    : dir_(std::filesystem::temp_directory_path() /
	           ("harness-test-" + std::to_string(thisProcess())))
	{
		std::filesystem::create_directories(dir_);
		std::filesystem::path from = child();
		path_ = (dir_ / (name + from.extension().string())).string();
		std::filesystem::copy_file(from, path_, std::filesystem::copy_options::overwrite_existing);
	}
	~Renamed()
	{
		std::error_code ignored;
		std::filesystem::remove_all(dir_, ignored);
	}
	Renamed(const Renamed &) = delete;
	Renamed &operator=(const Renamed &) = delete;
	const std::string &path() const { return path_; }

private:
	std::filesystem::path dir_;
	std::string path_;
};

// Read while it runs, under wine too: what a spin uses between a read
// before it starts and one after it, each while the program waits, and
// far less a sleep; nothing once it has gone.  Each command line is its
// own among the run's programs.  The program's name holds ") " and words,
// as /proc's stat line shows it, before the fields that are read.
TEST(Program, ItsProcessorTimeSoFarIsRead)
{
	if (!harness::hasRunningProcessorTimes())
		GTEST_SKIP() << "only Linux and Windows show a running program's processor time";
	Renamed named("spin) 1 2 3 4");
	auto usedBy = [&](const std::string &step) {
		std::string mark = step + " for ItsProcessorTimeSoFarIsRead";
		Conversation c(named.path(), Conversation::Channel::Pipes, harness::Output::Captured,
		               {"out:before " + mark, "take:1", step, "out:after " + mark, forever});
		std::optional<std::chrono::microseconds> before, after;
		if (c.expect("before " + mark, 20s)) {
			before = c.processorTime();
			c.send("\n");
		}
		if (c.expect("after " + mark, 20s))
			after = c.processorTime();
		c.finish(0ms);
		EXPECT_FALSE(c.processorTime()) << "a time shown of a program that has gone";
		EXPECT_TRUE(before && after) << "no processor time shown of a running program";
		return before && after ? *after - *before : std::chrono::microseconds(0);
	};
	std::chrono::microseconds spun = usedBy("spin:300"), slept = usedBy("sleep:300");
	// /proc counts the ticks in which the program was found running.
	EXPECT_GE(spun.count(), 250000) << "us spinning";
	EXPECT_LT(slept.count(), (spun - 200ms).count())
	    << "us asleep, " << spun.count() << " us spinning";
}

// A test program notes its start, before main, in the file that
// WINE_TEST_STARTED names: by it wine-run.sh tells one that wine lost as
// it started it from one that ran, which it never starts again.  Seen of
// this test program, run to do nothing.
TEST(Program, ATestProgramNotesItsStart)
{
	std::filesystem::path noted = std::filesystem::temp_directory_path() /
	                              ("harness-test-started-" + std::to_string(thisProcess()));
	std::filesystem::remove(noted);
	harness::Result r;
	{
		Setting started("WINE_TEST_STARTED", noted.string());
		r = harness::run(harness::program("harness_test"), {"--gtest_filter=-*"}, "");
	}
	EXPECT_EQ(r.status, 0) << r.out << r.err;
	EXPECT_TRUE(std::filesystem::remove(noted)) << "no note of the start in " << noted;
}

TEST(Program, GetsNoStreamButItsOwnThree)
{
	Leak leak;
	harness::Result r = harness::run(child(), {"poke:" + leak.name()}, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_FALSE(leak.reached()) << "the program wrote into the test's own pipe";
}

// A program on pipes has no console, whose host on Windows would outlive
// it, nor on POSIX systems a controlling terminal, whose signals would
// reach it.  On Windows it would get the console of the process that
// starts it, which a test process under wine has none of: so there it is
// started from harness_nested at a pseudo console.
TEST(Program, HasNoConsoleOnPipes)
{
#ifdef _WIN32
	if (!harness::hasTerminal())
		GTEST_SKIP() << "no pseudo console in this Windows";
	Conversation c(harness::program("harness_nested"), Conversation::Channel::Terminal,
	               harness::Output::Captured, {"console"});
	harness::Result r = c.finish();
#else
	harness::Result r = harness::run(child(), {"console"}, "");
#endif
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, lines("console: none\n"));
}

#ifdef _WIN32
// The relay's pipe as the program on it sees it: PIPE_NOWAIT at either end,
// with a buffer of its own each way, or through a handle that may only
// write, nothing it can ask of the pipe.  A write takes what the buffer it
// writes into holds, whole or not at all, and the next finds it full a
// while: the reader is late.  Where the pipe has no buffer, a write takes
// what the reader's read waits for, 4 KiB, and the next what its next one
// does.
struct RelayPipe {
	const char *name;
	const char *step;
	std::string report;
	std::size_t written; // the first write
	std::size_t taken;   // what the pipe takes of it
	std::string then;    // what it takes of the second, a moment later
};

void PrintTo(const RelayPipe &p, std::ostream *os)
{
	*os << p.name;
}

class Relay : public testing::TestWithParam<RelayPipe> {};

TEST_P(Relay, GivesTheProgramTheNoWaitPipeItSays)
{
	const RelayPipe &p = GetParam();
	std::string relay = p.step + child();
	harness::Result r = harness::run(child(), {relay, "pipe-info"}, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, lines(p.report));
	// After a second, in which the relay is surely at its pipe.
	harness::Result filled = harness::run(
	    child(),
	    {relay, "sleep:1000", "write:" + std::string(p.written, 'a'), "sleep:500", "write:b"}, "");
	EXPECT_EQ(filled.status, 0);
	EXPECT_EQ(filled.err, lines("wrote " + std::to_string(p.taken) + "\nwrote " +
	                            std::to_string(p.then.size()) + "\n"));
	std::string out = std::string(p.taken, 'a') + p.then;
	EXPECT_TRUE(filled.out == out) << filled.out.size() << " bytes, not " << out.size();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Pipes, Relay, testing::Values(
	RelayPipe{"ClientEnd", "relay:",
	          "pipe: client end, 65536 bytes out, 4096 in, no wait\n", 4096, 4096, ""},
	RelayPipe{"ServerEnd", "relay-server-end:",
	          "pipe: server end, 4096 bytes out, 65536 in, no wait\n", 4096, 4096, ""},
	RelayPipe{"WriteOnlyClientEnd", "relay-write-only:",
	          "pipe: cannot be asked\n", 1024, 1024, ""},
	RelayPipe{"Unbuffered", "relay-unbuffered:",
	          "pipe: client end, 0 bytes out, 0 in, no wait\n", 8192, 4096, "b"}),
	testing::PrintToStringParamName());
// clang-format on
#endif

#ifdef _WIN32
// Under wine each program carries the run's marker, by which the fixture's
// cleanup finds what a test left running.
TEST(Program, CarriesTheMarkerOfTheRun)
{
	if (!underWine())
		GTEST_SKIP() << "the marker is the wine fixture's";
	const char *marker = std::getenv("WINE_TEST_RUN");
	ASSERT_NE(marker, nullptr) << "the test process has no WINE_TEST_RUN";
	harness::Result r = harness::run(child(), {"env:WINE_TEST_RUN"}, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, lines("WINE_TEST_RUN=" + std::string(marker) + "\n"));
}

// A test process that ends abruptly, without its destructors, takes its
// programs with it: their job ends them once its last handle goes, as the
// process's handles do.  Seen before this conversation ends, which would
// end them too.  harness_nested is that test process.  POSIX systems have
// no such promise.
TEST(Program, GoesWithATestProcessThatEndsAbruptly)
{
	Conversation test(harness::program("harness_nested"), Conversation::Channel::Pipes,
	                  harness::Output::Captured, {"abandon"});
	Watch abandoning(test.id());
	Watch program(idFrom(test));
	test.endInput();
	ASSERT_TRUE(abandoning.goneWithin(10s)) << "harness_nested did not end";
	EXPECT_TRUE(program.goneWithin(10s)) << "the program outlived the test process";
	program.endIfRunning();
	harness::Result r = test.finish();
	EXPECT_EQ(r.status, 9) << r.err;
}
#endif

struct Streams {
	const char *name;
	std::vector<std::string> steps;
	std::string out;
	std::string err;
};

void PrintTo(const Streams &s, std::ostream *os)
{
	*os << s.name;
}

// What a program writes on one stream after it has closed the other.
class OneStreamClosed : public testing::TestWithParam<Streams> {};

TEST_P(OneStreamClosed, TheOtherIsStillCollected)
{
	const Streams &s = GetParam();
	harness::Result r = harness::run(child(), s.steps, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.out, s.out);
	EXPECT_EQ(r.err, s.err);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Late, OneStreamClosed, testing::Values(
	Streams{"Output", {"err:e", "close:err", "sleep:300", "out:late"}, "late", "e"},
	Streams{"Error", {"out:o", "close:out", "sleep:300", "err:late"}, "o", "late"}),
	testing::PrintToStringParamName());
// clang-format on

// What each channel gives the program: a terminal (on Windows a console)
// or not, streams that wait or not, and its exit status back.
struct Given {
	const char *name;
	Conversation::Channel channel;
	harness::Streams streams;
	std::string report;
};

void PrintTo(const Given &g, std::ostream *os)
{
	*os << g.name;
}

class Channel : public testing::TestWithParam<Given> {};

TEST_P(Channel, GivesTheProgramWhatItSays)
{
	const Given &g = GetParam();
	if (g.channel == Conversation::Channel::Terminal && !harness::hasTerminal())
		GTEST_SKIP() << "no pseudo console in this Windows";
	Conversation c(child(), g.channel, harness::Output::Captured, {"streams", "exit:3"}, g.streams);
	harness::Result r = c.finish();
	EXPECT_EQ(r.status, 3);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, lines(g.report));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, Channel, testing::Values(
	Given{"Pipes", Conversation::Channel::Pipes, harness::Streams::Blocking,
	      "in: other, blocking\nout: other, blocking\n"},
	Given{"NonBlockingPipes", Conversation::Channel::Pipes, harness::Streams::NonBlocking,
	      "in: other, non-blocking\nout: other, non-blocking\n"},
	Given{"Terminal", Conversation::Channel::Terminal, harness::Streams::Blocking,
	      "in: terminal, blocking\nout: terminal, blocking\n"}),
	testing::PrintToStringParamName());
// clang-format on

// Where the platform has a terminal to give, a case must not skip for want
// of one: POSIX systems, and a Windows whose kernel32 has the pseudo console
// (10 1809 on, and wine).
TEST(Channel, TheTerminalIsThereWhereThePlatformHasOne)
{
#ifdef _WIN32
	HMODULE kernel = GetModuleHandleA("kernel32.dll");
	if (kernel == nullptr || GetProcAddress(kernel, "CreatePseudoConsole") == nullptr)
		GTEST_SKIP() << "a Windows before 10 1809 has no pseudo console";
#endif
	EXPECT_TRUE(harness::hasTerminal());
}

// suspend() returns once the program has stopped, not once it has been
// told to: one that still runs would write on.  The state is read where
// Linux shows it.
TEST(Suspend, ReturnsOnceTheProgramHasStopped)
{
#ifndef __linux__
	GTEST_SKIP() << "only Linux shows a program's state, in /proc";
#else
	Conversation c = talk({"spin:3600000"});
	for (int round = 0; round < 50; ++round) {
		c.suspend();
		std::ifstream stat("/proc/" + std::to_string(c.id()) + "/stat");
		std::string line;
		std::getline(stat, line);
		std::vector<std::string> fields = harness::statFields(line);
		ASSERT_EQ(fields.empty() ? "" : fields[0], "T") << "in round " << round;
		c.resume();
	}
#endif
}

// Each as the program gets it: on Windows through one command line that
// the harness quotes and the program's C runtime splits again.
TEST(Arguments, ReachTheProgramUnchanged)
{
	const std::vector<std::string> args = {
	    "plain",        "",      "two words", " ",           "tab\there",
	    "\t",           "\"",    "\"\"",      "say \"hi\"",  "a\\\" b",
	    "a\\\\\"b",     "a b\\", "c",         "back\\slash", "\\\\server\\share",
	    "trailing\\\\", "\\",    "",          "last"};
	std::vector<std::string> steps = {"echo"};
	std::string expected;
	for (const std::string &arg : args) {
		steps.push_back(arg);
		expected += arg + "\n";
	}
	harness::Result r = harness::run(child(), steps, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, lines(expected));
}

// A case that only skips, for ctest to run alone and see failed by the
// listener that fails a skip on Linux.  Registered only then, so that no
// other run lists it.
class Skips : public testing::Test {
	void TestBody() override { GTEST_SKIP() << "a skip that must fail"; }
};

const bool skipRegistered =
    std::getenv("HARNESS_TEST_SKIP") != nullptr &&
    testing::RegisterTest("Listener", "FailsASkip", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test * { return new Skips; });

} // namespace
