// Runs the built programs as a user or a driving program would: through
// their standard input and output, with a deadline on every wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

// The full path of one of the programs under test.
std::string program(const std::string &name);

// A text as the programs under test write it: with "\r\n" line ends where
// the platform's text mode writes those.
std::string lines(const std::string &text);

// What this platform can put at a program's standard streams.
bool hasTerminal();   // a pseudo-terminal, or on Windows a pseudo console
bool hasFullDevice(); // a device whose writes all fail for want of space
// An output file that takes only so many bytes, as runWithRoom() needs.
bool hasOutputLimit();
// Stopping a program and continuing it, as Ctrl-Z and fg do.
bool hasJobControl();
// The processor time of a program, which wine does not keep for another
// process.
bool hasProcessorTimes();
// The processor time of a running program, as Conversation::processorTime()
// reads it: on Linux and Windows, and under wine in a run of the tests'
// fixture, which marks the programs.
bool hasRunningProcessorTimes();

struct Result {
	std::string out;
	std::string err;
	int status = -1;       // exit status, or -1 if the program did not exit
	bool timedOut = false; // killed at the deadline, or its output still open then
	// The processor time that the program used, user and system, where the
	// platform has it.
	std::chrono::microseconds cpu{0};
	// Of an input file: what the program left of it for the next reader,
	// from where its offset ended to the end.
	std::string unread;
};

// Where a program's standard output goes.
enum class Output {
	Captured, // a pipe that the harness reads
	Full,     // the full device
	Limited,  // a file that takes the room runWithRoom() gives it, and no more
};

// Whether the program's ends of its standard input and output wait, or are
// non-blocking, as a parent or an earlier program can leave them: on
// Windows a pipe in PIPE_NOWAIT mode.
enum class Streams { Blocking, NonBlocking };

// Runs program with args, standard input read from a file that holds input,
// and waits for it to exit.
Result run(const std::string &program, const std::vector<std::string> &args,
           const std::string &input, std::chrono::milliseconds timeout = 30s);

// Runs program as run() does, but with standard output a file that takes
// only its first `room` bytes, as a device that fills up there would: a
// write that reaches past them takes what fits, and every write after it
// fails.  On POSIX systems that is the limit on the size of a file that
// the program may write, with SIGXFSZ ignored so that the write fails and
// the program lives on.  The result's out is what the file took.
Result runWithRoom(const std::string &program, const std::vector<std::string> &args,
                   const std::string &input, std::size_t room,
                   std::chrono::milliseconds timeout = 30s);

// Runs program with args and a standard input that every read fails on: the
// null device, opened for writing only.
Result runUnreadable(const std::string &program, const std::vector<std::string> &args,
                     std::chrono::milliseconds timeout = 30s);

class Process;

// A dialogue with a running program that answers each prompt only once it
// has arrived, as a person at a terminal or a driving program does.
class Conversation {
public:
	enum class Channel { Pipes, Terminal };

	Conversation(const std::string &program, Channel channel, Output output = Output::Captured,
	             const std::vector<std::string> &args = {}, Streams streams = Streams::Blocking);
	~Conversation();
	Conversation(const Conversation &) = delete;
	Conversation &operator=(const Conversation &) = delete;

	// Waits until the output that has arrived since the last expect() is
	// exactly text.  False, with got() telling what came, if it differs or
	// the deadline passes first.
	bool expect(const std::string &text, std::chrono::milliseconds timeout = 10s);
	const std::string &got() const { return got_; }

	// True if nothing at all arrives within the given time.
	bool quietFor(std::chrono::milliseconds time);

	// Throws if the program does not take all of text within the deadline,
	// or no longer reads.
	void send(const std::string &text, std::chrono::milliseconds timeout = 10s);

	// Sends text over and over, as an endless input would: true once the
	// program no longer reads it, false if it still does at the deadline.
	// For a program whose output goes nowhere: nothing reads it meanwhile.
	bool keepSending(const std::string &text, std::chrono::milliseconds timeout);

	// Ends the input: closes the pipe, or types the terminal's end-of-file
	// character.
	void endInput();

	// Leaves, as a reader that has seen enough does: the program's output
	// then has nowhere to go.
	void stopReading();

	// Waits for the program to exit; its result holds what it wrote after
	// the last expect() and all it wrote on standard error.
	Result finish(std::chrono::milliseconds timeout = 10s);

	// Stops the program, returning once it has stopped, and continues it.
	void suspend();
	void resume();

	// The processor time, user and system, that the program has used so
	// far, read while it runs; none where the platform shows none, or no
	// longer, or not yet.  On Linux it is read from /proc; on Windows from
	// the process, but under wine, which counts none for another process,
	// from /proc too: from the Linux process whose environment holds the
	// run's WINE_TEST_RUN and whose command line is the program's, which
	// must be its own among the run's programs (give it an argument of its
	// own).  Not at a terminal, where the launcher runs the program.
	std::optional<std::chrono::microseconds> processorTime() const;

	// The program's process ID, for a test to check that it has gone.
	long id() const;

private:
	std::unique_ptr<Process> process_;
	std::string got_;
	std::string errText_;
};

} // namespace harness
