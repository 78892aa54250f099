// The platform layer under the harness: one started program and the
// harness's ends of its standard streams.  process_posix.cpp and
// process_windows.cpp implement it.  Every wait on the program has a
// deadline; the only others are on the system (an exec to succeed, a killed
// program to go, a cancelled read to stop).  The destructor kills and reaps
// the program and closes every handle.
#pragma once

#include "harness.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harness {

using Clock = std::chrono::steady_clock;

class Process {
public:
	enum class Input {
		File,       // a file that holds the given text
		Pipe,       // a pipe that write() feeds
		Terminal,   // a pseudo-terminal, which standard output shares too
		Unreadable, // the null device, opened for writing only
	};
	enum class Sent { All, InputClosed, TimedOut };

	// Starts argv[0] with the arguments argv[1...].  Throws, saying why, if
	// it cannot be started.  room is what an Output::Limited file takes.
	Process(const std::vector<std::string> &argv, Input input, const std::string &text,
	        Output output, Streams streams = Streams::Blocking, std::size_t room = 0);
	~Process();
	Process(const Process &) = delete;
	Process &operator=(const Process &) = delete;

	Sent write(const std::string &text, Clock::time_point deadline);
	void endInput();
	void stopReading();

	// Waits until something arrives on standard output or standard error,
	// or one of them ends, or the deadline passes; appends what came.
	void read(std::string &out, std::string &err, Clock::time_point deadline);
	bool outEnded() const;
	bool errEnded() const;

	// Waits for the program to exit, killing it at the deadline; sets the
	// result's status, timedOut and cpu.
	void wait(Clock::time_point deadline, Result &result);

	// Of an input file: the text from where the file's offset stands now.
	std::string unreadInput() const;

	// Of an Output::Limited file: all that the program wrote to it.
	std::string writtenOutput() const;

	// Stops the program and waits until it has stopped, or continues it.
	void suspend(Clock::time_point deadline);
	void resume();

	// What the program has used so far: see Conversation::processorTime().
	std::optional<std::chrono::microseconds> processorTime() const;

	long id() const;

private:
	struct Os;
	std::unique_ptr<Os> os_;
};

} // namespace harness
