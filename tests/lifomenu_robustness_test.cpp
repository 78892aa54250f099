// lifomenu against output that cannot be written and input that no person
// would type: it must end, with status 0 and nothing on standard error.

#include "harness.hpp"
#include "model/lifomenu_model.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using harness::Conversation;
using namespace std::chrono_literals;

// Where the output stops going.
enum class Loss { ReaderLeaves, DeviceFull };

void PrintTo(Loss loss, std::ostream *os)
{
	*os << (loss == Loss::ReaderLeaves ? "ReaderLeaves" : "DeviceFull");
}

// Once no output can reach anyone, the dialogue must end, even with input
// that never does: a pipeline whose reader has seen enough must not spin.
class Undeliverable : public testing::TestWithParam<Loss> {};

TEST_P(Undeliverable, EndsThoughTheInputGoesOn)
{
	bool full = GetParam() == Loss::DeviceFull;
	if (full && !harness::hasFullDevice())
		GTEST_SKIP() << "no device here whose writes fail for want of space";
	Conversation talk(harness::program("lifomenu"), Conversation::Channel::Pipes,
	                  full ? harness::Output::Full : harness::Output::Captured);
	if (!full) {
		ASSERT_TRUE(talk.expect("Choice (1=add, 0=remove, 2=list): "));
		talk.stopReading();
	}
	// Adds and lists: a full stack's listing at every turn.
	EXPECT_TRUE(talk.keepSending("1 -2147483648 2\n", 20s)) << "still reading its input";
	harness::Result r = talk.finish();
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, Undeliverable,
                         testing::Values(Loss::ReaderLeaves, Loss::DeviceFull),
                         testing::PrintToStringParamName());

// Output that fails at the write before a read that would go on with a
// number, after its sign, or at the value prompt that overflows the 64 KiB
// output buffer: the dialogue ends there, though its input stays open.
// Each input is one write of less than a pipe's atomic 4 KiB, so the
// program reads it whole and its first write after the menu fails there;
// read in pieces, it would fail at a read between them, and still end.
struct Cut {
	const char *name;
	std::string input;
};

void PrintTo(const Cut &c, std::ostream *os)
{
	*os << c.name;
}

class OutputFails : public testing::TestWithParam<Cut> {};

TEST_P(OutputFails, EndsWithoutReadingOn)
{
	Conversation talk(harness::program("lifomenu"), Conversation::Channel::Pipes,
	                  harness::Output::Captured);
	ASSERT_TRUE(talk.expect("Choice (1=add, 0=remove, 2=list): "));
	talk.stopReading();
	talk.send(GetParam().input);
	harness::Result r = talk.finish(20s);
	EXPECT_FALSE(r.timedOut) << "still reading its input";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
}

std::string times(int n, const std::string &text)
{
	std::string all;
	for (int i = 0; i < n; ++i)
		all += text;
	return all;
}

// After the first menu, the push leaves 14 + 34 bytes in the buffer and
// each choice that selects nothing 34 more: 48 + 1926 * 34 = 65532, where
// the value prompt's 14 bytes do not fit.
// clang-format off
INSTANTIATE_TEST_SUITE_P(AtARead, OutputFails, testing::Values(
	Cut{"InANumber", "1 12"},
	Cut{"AfterASign", "1 -"},
	Cut{"AtTheValuePrompt", "1 5 " + times(1926, "3 ") + "1 7"}),
	testing::PrintToStringParamName());
// clang-format on

// A full stack, then count listings of it, of some 6 KB each.
std::string listings(int count)
{
	std::string input;
	for (int i = 0; i < 256; ++i)
		input += "1 " + std::to_string(i * 16777259LL - 2147483647) + "\n";
	for (int i = 0; i < count; ++i)
		input += "2\n";
	return input;
}

// Where out first differs from expected, for a failure message that does
// not print megabytes.
std::string difference(const std::string &out, const std::string &expected)
{
	std::size_t p = 0;
	while (p < out.size() && p < expected.size() && out[p] == expected[p])
		++p;
	if (p == out.size() && p == expected.size())
		return "";
	return "differs at byte " + std::to_string(p) + " of " + std::to_string(out.size()) +
	       " (expected " + std::to_string(expected.size()) +
	       "): " + testing::PrintToString(out.substr(p, 40)) + " for " +
	       testing::PrintToString(expected.substr(p, 40));
}

// Input sent in pieces, each after a pause, and output not read until a
// while after the input has ended.
struct Delivery {
	const char *name;
	std::vector<std::string> pieces;
	std::chrono::milliseconds pause;
	std::chrono::milliseconds late;
};

void PrintTo(const Delivery &d, std::ostream *os)
{
	*os << d.name;
}

// The processor time that the program has used so far, once the platform
// shows it: under wine a program has none to show until wine has started
// it.  Fails the test if it never does.
std::chrono::microseconds usedSoFar(const Conversation &talk)
{
	auto deadline = std::chrono::steady_clock::now() + 10s;
	std::optional<std::chrono::microseconds> used;
	while (!(used = talk.processorTime()) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(10ms);
	EXPECT_TRUE(used) << "no processor time shown of the running program";
	return used.value_or(0us);
}

// Non-blocking streams, as a parent or an earlier program on the same pipe
// can leave them, must be waited for: the output is what blocking ones
// give, byte for byte, and the wait is no busy one.  A fraction of the
// time spent waiting is far more processor time than the program needs,
// and far less than a program gets that polls on a busy machine.  The
// time of the whole run is checked where the platform keeps it for a
// program that has exited, and everywhere the time of the wait itself,
// read while the program runs: under wine, that is the only one, and the
// program's argument, which it ignores, is the run's only such command
// line, by which the harness finds it.  Other POSIX systems show neither.
class NonBlocking : public testing::TestWithParam<Delivery> {};

TEST_P(NonBlocking, WritesWhatBlockingStreamsGet)
{
	const Delivery &d = GetParam();
	std::string input;
	for (const std::string &piece : d.pieces)
		input += piece;
	harness::Result blocking = harness::run(harness::program("lifomenu"), {}, input);
	ASSERT_EQ(blocking.status, 0);
	Conversation talk(harness::program("lifomenu"), Conversation::Channel::Pipes,
	                  harness::Output::Captured, {std::string("NonBlocking.") + d.name},
	                  harness::Streams::NonBlocking);
	// The wait's time counts from the first prompt: a start, under wine
	// above all, takes time of its own.
	const std::string menu = "Choice (1=add, 0=remove, 2=list): ";
	ASSERT_TRUE(talk.expect(menu));
	bool timed = harness::hasRunningProcessorTimes();
	using Clock = std::chrono::steady_clock;
	std::chrono::microseconds atStart = timed ? usedSoFar(talk) : 0us, used = atStart;
	Clock::time_point start = Clock::now(), now = start;
	for (const std::string &piece : d.pieces) {
		std::this_thread::sleep_for(d.pause);
		talk.send(piece);
	}
	// Read again at the end of the wait, while the program still runs: with
	// all its input read, it goes on only while its output waits.
	if (timed) {
		used = usedSoFar(talk);
		now = Clock::now();
	}
	talk.endInput();
	std::this_thread::sleep_for(d.late);
	if (std::optional<std::chrono::microseconds> late = talk.processorTime()) {
		used = *late;
		now = Clock::now();
	}
	harness::Result r = talk.finish(30s);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(difference(menu + r.out, blocking.out), "");
	auto waited = d.late + d.pause * static_cast<int>(d.pieces.size());
	if (harness::hasProcessorTimes()) {
		EXPECT_LT(r.cpu, waited / 4)
		    << "used " << r.cpu.count() / 1000 << " ms of processor time in a wait of "
		    << waited.count() << " ms";
	}
	if (timed) {
		auto wait = std::chrono::duration_cast<std::chrono::microseconds>(now - start);
		EXPECT_LT((used - atStart).count(), (wait / 4).count())
		    << "used " << (used - atStart).count() / 1000 << " ms of processor time in "
		    << wait.count() / 1000 << " ms of its wait";
	}
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, NonBlocking, testing::Values(
	// Far more output than a pipe holds.
	Delivery{"LateReader", {listings(300)}, 0ms, 1000ms},
	Delivery{"AnswersComeApart",
	         {"1", "\n", "-", "21474", "83648", " 1 ", "7", "\n2", "\n", "0", "\n2\n"},
	         100ms, 0ms}),
	testing::PrintToStringParamName());
// clang-format on

// Windows only, where a PIPE_NOWAIT pipe takes a write whole or not at all:
// into one as small as CreatePipe() makes by default, whose reader takes
// only what is there, a block larger than the pipe must still get through,
// at either end of a pipe, and through a handle that may only write, of
// which the pipe's size cannot be asked; and through a pipe with no buffer,
// whose reader takes what it waits for in its reads.
#ifdef _WIN32
struct Relay {
	const char *name;
	const char *step;
};

void PrintTo(const Relay &r, std::ostream *os)
{
	*os << r.name;
}

class NoWaitPipe : public testing::TestWithParam<Relay> {};

TEST_P(NoWaitPipe, SmallAndReadOnlyWhenReady)
{
	std::string input = listings(20);
	harness::Result blocking = harness::run(harness::program("lifomenu"), {}, input);
	ASSERT_EQ(blocking.status, 0);
	harness::Result r = harness::run(
	    harness::program("harness_child"),
	    {std::string(GetParam().step) + ":" + harness::program("lifomenu")}, input, 20s);
	EXPECT_FALSE(r.timedOut);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(difference(r.out, blocking.out), "");
}

INSTANTIATE_TEST_SUITE_P(Relays, NoWaitPipe,
                         testing::Values(Relay{"ClientEnd", "relay"},
                                         Relay{"WriteOnlyClientEnd", "relay-write-only"},
                                         Relay{"ServerEnd", "relay-server-end"},
                                         Relay{"Unbuffered", "relay-unbuffered"}),
                         testing::PrintToStringParamName());
#endif

// A write into a full pipe that is stopped and continued, as by Ctrl-Z
// and fg, returns with part of its block written: the rest must follow,
// and nothing twice.  Each round lets the pipe fill, stops and continues
// the program blocked on it, then takes one read of its output.
TEST(ShortWrites, LoseAndRepeatNothing)
{
	if (!harness::hasJobControl())
		GTEST_SKIP() << "Windows has no SIGSTOP and SIGCONT to stop a write with";
	std::string input = listings(1000);
	harness::Result blocking = harness::run(harness::program("lifomenu"), {}, input);
	ASSERT_EQ(blocking.status, 0);
	Conversation talk(harness::program("lifomenu"), Conversation::Channel::Pipes);
	talk.send(input);
	talk.endInput();
	for (int round = 0; round < 300; ++round) {
		std::this_thread::sleep_for(2ms);
		talk.suspend();
		talk.resume();
		talk.quietFor(1ms);
	}
	harness::Result r = talk.finish(30s);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(difference(r.out, blocking.out), "");
}

// A read that fails for good, not for want of input yet, is the end of the
// input: the dialogue ends at once.
TEST(UnreadableInput, EndsTheDialogue)
{
	harness::Result r = harness::runUnreadable(harness::program("lifomenu"), {}, 10s);
	EXPECT_FALSE(r.timedOut) << "still reading";
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, "Choice (1=add, 0=remove, 2=list): ");
}

TEST(Arguments, AreIgnored)
{
	harness::Result r = harness::run(harness::program("lifomenu"), {"-h", "--help", "2"}, "1 3 2");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, harness::lines("Choice (1=add, 0=remove, 2=list): Value to add: "
	                                "Choice (1=add, 0=remove, 2=list): Element 0: 3\n"
	                                "Choice (1=add, 0=remove, 2=list): "));
}

// A long stream of numbers at their worst: signs, leading zeros, runs of
// digits far past the 32-bit range, every kind of white space in runs long
// and short, then bytes of any value.
std::string hostileInput(unsigned seed)
{
	std::mt19937 random(seed);
	auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
	const std::string spaces = " \t\n\v\f\r";
	std::string input;
	while (input.size() < 2000000) {
		int run = pick(20) == 0 ? pick(70000) : 1 + pick(3);
		for (int i = 0; i < run; ++i)
			input += spaces[static_cast<std::size_t>(pick(6))];
		int kind = pick(20);
		if (kind < 12) {
			input += static_cast<char>('0' + pick(3)); // a menu choice
			continue;
		}
		if (kind < 15)
			input += "+-"[pick(2)];
		if (kind == 15)
			input += std::string(static_cast<std::size_t>(pick(70000)), '0');
		int digits = kind == 16 ? 1 + pick(100) : 1 + pick(10);
		for (int i = 0; i < digits; ++i)
			input += static_cast<char>('0' + pick(10));
	}
	for (int i = 0; i < 1000; ++i)
		input += static_cast<char>(pick(256));
	return input;
}

// Compared byte for byte with the model.  Windows' text mode drops the CR
// of a CR LF and ends the input at a Ctrl-Z, which the model reads as they
// are: neither changes the output, as CR and LF are both white space and a
// Ctrl-Z is no number, so the dialogue ends there either way.
TEST(HostileInput, GivesWhatTheModelGives)
{
	for (unsigned seed : {1u, 2u, 3u}) {
		std::string input = hostileInput(seed);
		model::Dialogue expected = model::run(input, harness::lines("\n"));
		harness::Result r = harness::run(harness::program("lifomenu"), {}, input, 60s);
		EXPECT_FALSE(r.timedOut) << "seed " << seed;
		EXPECT_EQ(r.status, 0) << "seed " << seed;
		EXPECT_EQ(r.err, "") << "seed " << seed;
		EXPECT_EQ(difference(r.out, expected.output), "") << "seed " << seed << ", the output";
#ifndef _WIN32
		EXPECT_EQ(difference(r.unread, input.substr(expected.consumed)), "")
		    << "seed " << seed << ", the unread rest, which the model begins at byte "
		    << expected.consumed;
#endif
	}
}

} // namespace
