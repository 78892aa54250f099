#include "harness.hpp"

#include "process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace harness {

namespace {

#ifdef __linux__
// Linux has all that any case needs, a pseudo-terminal and /dev/full among
// them: there a case that skips hides a fault of the harness, so it fails
// instead.  End events reach the last appended listener first, so the
// result is a failure before it is printed, and ctest sees no skip.
class SkipFails : public testing::EmptyTestEventListener {
	void OnTestEnd(const testing::TestInfo &test) override
	{
		if (test.result()->Skipped())
			ADD_FAILURE() << "skipped on Linux, which has all that any case needs";
	}
};

const bool skipFails = [] {
	testing::UnitTest::GetInstance()->listeners().Append(new SkipFails);
	return true;
}();
#endif

// A test program makes the file that WINE_TEST_STARTED names as it starts,
// before main: by it wine-run.sh tells a program that wine lost as it
// started it from one that ran, which it never runs again.
const bool startNoted = [] {
	const char *path = std::getenv("WINE_TEST_STARTED");
	if (path == nullptr || *path == '\0')
		return false;
	std::FILE *file = std::fopen(path, "w");
	if (file != nullptr)
		std::fclose(file);
	return file != nullptr;
}();

std::vector<std::string> commandLine(const std::string &program,
                                     const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {program};
	argv.insert(argv.end(), args.begin(), args.end());
	return argv;
}

// Takes all the program writes until it closes its output and error, then
// waits for it to exit.  Output still open at the deadline is a timeout
// too, though the program itself has exited: something it started may
// hold it, and the conversation has not ended.
Result drainAndWait(Process &process, std::string &out, std::string &err,
                    Clock::time_point deadline)
{
	while (!(process.outEnded() && process.errEnded()) && Clock::now() < deadline)
		process.read(out, err, deadline);
	bool open = !(process.outEnded() && process.errEnded());
	Result result;
	process.wait(deadline, result);
	if (open)
		result.timedOut = true;
	return result;
}

// All that a program started without a conversation writes, and how it
// ended.
Result runToEnd(Process &process, Clock::time_point deadline)
{
	std::string out, err;
	Result result = drainAndWait(process, out, err, deadline);
	result.out = std::move(out);
	result.err = std::move(err);
	return result;
}

} // namespace

std::string program(const std::string &name)
{
	return std::string(TEST_PROGRAM_DIR) + "/" + name + TEST_PROGRAM_SUFFIX;
}

std::string lines(const std::string &text)
{
#ifdef _WIN32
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
           const std::string &input, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	// A file rather than a pipe, so that the program's reads see the input
	// in whole buffers and a case can place a number across two of them.
	Process process(commandLine(program, args), Process::Input::File, input, Output::Captured);
	Result result = runToEnd(process, deadline);
	result.unread = process.unreadInput();
	return result;
}

Result runWithRoom(const std::string &program, const std::vector<std::string> &args,
                   const std::string &input, std::size_t room, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	Process process(commandLine(program, args), Process::Input::File, input, Output::Limited,
	                Streams::Blocking, room);
	Result result = runToEnd(process, deadline);
	result.out = process.writtenOutput();
	result.unread = process.unreadInput();
	return result;
}

Result runUnreadable(const std::string &program, const std::vector<std::string> &args,
                     std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	Process process(commandLine(program, args), Process::Input::Unreadable, "", Output::Captured);
	return runToEnd(process, deadline);
}

Conversation::Conversation(const std::string &program, Channel channel, Output output,
                           const std::vector<std::string> &args, Streams streams)
    : process_(std::make_unique<Process>(commandLine(program, args),
                                         channel == Channel::Terminal ? Process::Input::Terminal
                                                                      : Process::Input::Pipe,
                                         "", output, streams))
{
}

Conversation::~Conversation() = default;

bool Conversation::expect(const std::string &text, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	while (got_.size() < text.size() && text.compare(0, got_.size(), got_) == 0 &&
	       !process_->outEnded() && Clock::now() < deadline)
		process_->read(got_, errText_, deadline);
	if (got_ != text)
		return false;
	got_.clear();
	return true;
}

bool Conversation::quietFor(std::chrono::milliseconds time)
{
	Clock::time_point deadline = Clock::now() + time;
	std::size_t before = got_.size();
	while (got_.size() == before && !process_->outEnded() && Clock::now() < deadline)
		process_->read(got_, errText_, deadline);
	return got_.size() == before && !process_->outEnded();
}

void Conversation::send(const std::string &text, std::chrono::milliseconds timeout)
{
	switch (process_->write(text, Clock::now() + timeout)) {
	case Process::Sent::All:
		return;
	case Process::Sent::InputClosed:
		throw std::runtime_error("the program no longer reads its input");
	case Process::Sent::TimedOut:
		throw std::runtime_error("the program did not take its input in time");
	}
}

bool Conversation::keepSending(const std::string &text, std::chrono::milliseconds timeout)
{
	Clock::time_point deadline = Clock::now() + timeout;
	while (Clock::now() < deadline) {
		Process::Sent sent = process_->write(text, deadline);
		if (sent != Process::Sent::All)
			return sent == Process::Sent::InputClosed;
	}
	return false;
}

void Conversation::endInput()
{
	process_->endInput();
}

void Conversation::stopReading()
{
	process_->stopReading();
}

Result Conversation::finish(std::chrono::milliseconds timeout)
{
	Result result = drainAndWait(*process_, got_, errText_, Clock::now() + timeout);
	result.out = std::move(got_);
	result.err = errText_;
	got_.clear();
	return result;
}

void Conversation::suspend()
{
	process_->suspend(Clock::now() + 10s);
}

void Conversation::resume()
{
	process_->resume();
}

std::optional<std::chrono::microseconds> Conversation::processorTime() const
{
	return process_->processorTime();
}

long Conversation::id() const
{
	return process_->id();
}

} // namespace harness
