// Runs the built programs as a user or a driving program would: through
// their standard input and output, with a deadline on every wait.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harness {

using namespace std::chrono_literals;

// The full path of one of the programs under test.
std::string program(const std::string &name);

// A text as the programs under test write it: with "\r\n" line ends where
// the platform's text mode writes those.
std::string lines(const std::string &text);

struct Result {
	std::string out;
	std::string err;
	int status = -1;       // exit status, or -1 if the program did not exit
	bool timedOut = false; // killed at the deadline
};

// Where the program's standard output goes.
enum class Output {
	Captured,   // a pipe that is read to the end
	Full,       // a device whose writes all fail for want of space
	ClosedPipe, // a pipe whose reading end is already closed
};

// Runs program with args, standard input read from a file that holds input,
// and waits for it to exit.
Result run(const std::string &program, const std::vector<std::string> &args,
           const std::string &input, Output output = Output::Captured,
           std::chrono::milliseconds timeout = 30s);

// A dialogue with a running program that answers each prompt only once it
// has arrived, as a person at a terminal or a driving program does.
class Conversation {
public:
	enum class Channel { Pipes, Terminal };

	Conversation(const std::string &program, Channel channel);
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

	void send(const std::string &text);

	// Ends the input: closes the pipe, or types the terminal's end-of-file
	// character.
	void endInput();

	// Waits for the program to exit; its result holds what it wrote after
	// the last expect() and all it wrote on standard error.
	Result finish(std::chrono::milliseconds timeout = 10s);

private:
	// Reads what is available within the deadline; false at end of output.
	bool readSome(std::chrono::steady_clock::time_point deadline);

	Channel channel_;
	pid_t pid_ = -1;
	int in_ = -1;  // we write the program's input here
	int out_ = -1; // and read its output here
	int err_ = -1;
	std::string got_;
	std::string errText_;
	bool ended_ = false;
};

} // namespace harness
