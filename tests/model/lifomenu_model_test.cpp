// lifomenu against the model, on seeded random scripts: the whole script
// from a file, then through a pipe in chunks of random sizes, each output
// compared byte for byte with the model's, and what is left of the file
// with the model's unread rest; then into a file with room for part of the
// output, where the rest begins after the last read whose prompt got out.

#include "harness.hpp"
#include "lifomenu_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <tuple>

namespace {

using harness::Conversation;

#ifdef _WIN32
// Standard input is in text mode there: a CR before a line feed is dropped
// and a Ctrl-Z ends the input, neither of which the model reads as such.
const std::string LINE_END = "\r\n";
const std::string WHITE_SPACE = " \t\n\v\f";
bool readAsIs(unsigned char c)
{
	return c != '\r' && c != 0x1a;
}
#else
const std::string LINE_END = "\n";
const std::string WHITE_SPACE = " \t\n\v\f\r";
bool readAsIs(unsigned char)
{
	return true;
}
#endif

constexpr std::size_t READ_SIZE = 65536;

// A script of choices and values, from a seed.  Only the engine's own
// output is used, which the standard fixes, so a seed makes the same
// script everywhere.
class Script {
public:
	explicit Script(unsigned seed) : rng(seed), cut(1 + seed % 11) {}

	std::string make(std::size_t size)
	{
		std::string s;
		while (s.size() < size) {
			if (size > READ_SIZE && s.size() + 256 >= READ_SIZE && !straddled)
				straddle(s);
			s += choice() + space();
			if (isAdd)
				s += value() + space();
		}
		return s + ending();
	}

private:
	std::size_t pick(std::size_t n) { return rng() % n; }
	bool chance(std::size_t percent) { return pick(100) < percent; }

	std::string space()
	{
		std::string s(1, WHITE_SPACE[pick(WHITE_SPACE.size())]);
		while (chance(20))
			s += WHITE_SPACE[pick(WHITE_SPACE.size())];
		return s;
	}

	std::string digits(std::size_t n)
	{
		std::string s;
		for (std::size_t i = 0; i < n; ++i)
			s += char('0' + pick(10));
		return s;
	}

	std::string sign() { return chance(50) ? "" : chance(50) ? "+" : "-"; }

	std::string number()
	{
		static const char *const limits[] = {
		    "2147483647", "-2147483648", "2147483648",  "-2147483649",          "4294967295",
		    "4294967296", "-4294967296", "4294967297",  "18446744073709551617", "+2147483647",
		    "-0",         "+0",          "00000000000", "-000002147483648",     "0002147483648"};
		switch (pick(8)) {
		case 0:
			return limits[pick(std::size(limits))];
		case 1:
			return sign() + std::string(1 + pick(12), '0') + digits(1 + pick(10));
		case 2:
			return sign() + digits(11 + pick(40));
		case 3:
			return sign() + digits(1 + pick(3));
		default:
			return std::to_string(std::int32_t(rng()));
		}
	}

	std::string choice()
	{
		static const char *const adds[] = {"1", "01", "+1", "0001"};
		static const char *const removes[] = {"0", "-0", "+0", "000"};
		static const char *const lists[] = {"2", "+2", "02"};
		// Spells of mostly adds, which fill the stack and go past it, and of
		// mostly removes, which empty it.
		if (chance(1))
			adding = 15 + 30 * pick(3);
		std::size_t kind = pick(100);
		isAdd = kind < adding;
		if (isAdd)
			return adds[pick(std::size(adds))];
		if (kind < 80)
			return removes[pick(std::size(removes))];
		if (kind < 85)
			return lists[pick(std::size(lists))];
		return number();
	}

	// Mostly a number; now and then a lone sign, which the dialogue
	// survives.
	std::string value() { return chance(3) ? std::string(chance(50) ? "+" : "-") : number(); }

	// An add whose value a 64 KiB read cuts, some bytes into it.
	void straddle(std::string &s)
	{
		s += "1 ";
		s.append(READ_SIZE - cut - s.size(), ' ');
		s += "-2147483648" + space();
		straddled = true;
	}

	// The end of input, or text that is no number and bytes of any value
	// after it.
	std::string ending()
	{
		static const std::string texts[] = {"", "quit\n", "x", "+-1", std::string(1, '\0')};
		std::string s = texts[pick(std::size(texts))];
		if (chance(50)) {
			s += char(0x80 + pick(0x80));
			for (std::size_t n = pick(40); n > 0; --n) {
				auto c = static_cast<unsigned char>(pick(256));
				if (readAsIs(c))
					s += char(c);
			}
		}
		return s;
	}

	std::mt19937 rng;
	std::size_t cut;
	std::size_t adding = 45;
	bool isAdd = false, straddled = false;
};

std::string shown(const std::string &s, std::size_t from)
{
	return testing::PrintToString(s.substr(from, 60));
}

// Where got first differs from expected, and a few bytes of each from a
// little before.
std::string difference(const std::string &expected, const std::string &got)
{
	std::size_t i = 0;
	while (i < expected.size() && i < got.size() && expected[i] == got[i])
		++i;
	std::size_t from = i > 20 ? i - 20 : 0;
	return "first differs at byte " + std::to_string(i) + " (of " +
	       std::to_string(expected.size()) + " expected, " + std::to_string(got.size()) +
	       " got); from byte " + std::to_string(from) + ":\n  expected " + shown(expected, from) +
	       "\n  got      " + shown(got, from);
}

testing::AssertionResult same(const std::string &expected, const std::string &got)
{
	if (got == expected)
		return testing::AssertionSuccess();
	return testing::AssertionFailure() << difference(expected, got);
}

using Params = std::tuple<unsigned, std::size_t>;

class Scripts : public testing::TestWithParam<Params> {
protected:
	void SetUp() override
	{
		std::tie(seed, size) = GetParam();
		input = Script(seed).make(size);
		expected = model::run(input, LINE_END);
	}

	std::string where() const
	{
		return "seed " + std::to_string(seed) + ", a script of " + std::to_string(input.size()) +
		       " bytes: ";
	}

	unsigned seed = 0;
	std::size_t size = 0;
	std::string input;
	model::Dialogue expected;
};

TEST_P(Scripts, FromAFile)
{
	harness::Result r = harness::run(harness::program("lifomenu"), {}, input);
	EXPECT_FALSE(r.timedOut) << where();
	EXPECT_EQ(r.status, 0) << where();
	EXPECT_EQ(r.err, "") << where();
	EXPECT_TRUE(same(expected.output, r.out)) << where() << "the output";
#ifndef _WIN32
	EXPECT_TRUE(same(input.substr(expected.consumed), r.unread))
	    << where() << "the unread rest of the file, which the model begins at byte "
	    << expected.consumed;
#endif
}

// Each chunk is sent only once the program waits for it, with all the
// output before that read out: the pipe is then empty, so no chunk of 64
// KiB at most waits on a program that waits on its output.
TEST_P(Scripts, ThroughAPipeInChunks)
{
	std::mt19937 rng(seed + 1000);
	Conversation talk(harness::program("lifomenu"), Conversation::Channel::Pipes);
	std::size_t sent = 0, seen = 0;
	std::string out;
	for (;;) {
		std::size_t reader = model::readingScan(expected, sent);
		if (reader == expected.scans.size())
			break;
		std::size_t before = expected.scans[reader].outBefore;
		std::string part = expected.output.substr(seen, before - seen);
		ASSERT_TRUE(talk.expect(part))
		    << where() << "with " << sent << " bytes sent, the output before the read: "
		    << difference(expected.output.substr(0, before), out + talk.got());
		out += part;
		seen = before;
		if (sent == input.size())
			break;
		// From a byte to a whole read, evenly over the powers of two.
		std::size_t chunk = std::size_t(1) << (rng() % 17);
		chunk = std::min(input.size() - sent, chunk + rng() % chunk);
		chunk = std::min(chunk, READ_SIZE);
		talk.send(input.substr(sent, chunk));
		sent += chunk;
	}
	talk.endInput();
	harness::Result r = talk.finish();
	EXPECT_FALSE(r.timedOut) << where();
	EXPECT_EQ(r.status, 0) << where();
	EXPECT_EQ(r.err, "") << where();
	EXPECT_TRUE(same(expected.output, out + r.out)) << where() << "the output";
}

// Output into a file that takes only so much of it, as a device that fills
// up there: what the file took is the model's output up to there, and the
// unread rest begins where the model begins it.  Most rooms end at, or a
// byte either side of, the output before a read, where the rule changes
// its mind.  Only POSIX systems limit a file and give the rest back.
class FailedOutput : public Scripts {};

TEST_P(FailedOutput, LeavesWhatTheModelLeaves)
{
	if (!harness::hasOutputLimit())
		GTEST_SKIP() << "Windows has no limit on the size of a file to fail a write with";
	std::mt19937 rng(seed + 2000);
	for (std::size_t k = 0; k < 7; ++k) {
		std::size_t room = rng() % expected.output.size();
		if (k < 6)
			room = expected.scans[rng() % expected.scans.size()].outBefore - 1 + k % 3;
		room = std::min(room, expected.output.size() - 1);
		std::size_t rest = model::restAfterFailure(expected, room);
		harness::Result r = harness::runWithRoom(harness::program("lifomenu"), {}, input, room);
		std::string at = where() + "with room for " + std::to_string(room) + " bytes, ";
		EXPECT_FALSE(r.timedOut) << at;
		EXPECT_EQ(r.status, 0) << at;
		EXPECT_EQ(r.err, "") << at;
		EXPECT_TRUE(same(expected.output.substr(0, room), r.out)) << at << "the output";
		EXPECT_TRUE(same(input.substr(rest), r.unread))
		    << at << "the unread rest, which the model begins at byte " << rest;
	}
}

std::string caseName(const testing::TestParamInfo<Params> &info)
{
	return "Seed" + std::to_string(std::get<0>(info.param)) + "Bytes" +
	       std::to_string(std::get<1>(info.param));
}

// Short scripts, and scripts that 64 KiB reads cut twice, the first time
// in a number.
INSTANTIATE_TEST_SUITE_P(Random, Scripts,
                         testing::Combine(testing::Values(1u, 2u, 3u, 4u),
                                          testing::Values(std::size_t(300), std::size_t(150000))),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Rest, FailedOutput,
                         testing::Combine(testing::Values(1u, 2u, 3u, 4u),
                                          testing::Values(std::size_t(300), std::size_t(150000))),
                         caseName);

} // namespace
