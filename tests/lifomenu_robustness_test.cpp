// lifomenu against output that cannot be written and input that no person
// would type: it must end, with status 0 and nothing on standard error.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace {

using harness::Conversation;
using namespace std::chrono_literals;

// Where the output stops going.
enum class Loss { ReaderLeaves, DeviceFull };

void PrintTo(Loss loss, std::ostream *os)
{
	*os << (loss == Loss::ReaderLeaves ? "reader leaves" : "device full");
}

// Once no output can reach anyone, the dialogue must end, even with input
// that never does: a pipeline whose reader has seen enough must not spin.
class Undeliverable : public testing::TestWithParam<Loss> {};

TEST_P(Undeliverable, EndsTheDialogueThoughTheInputGoesOn)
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

std::string lossName(const testing::TestParamInfo<Loss> &param)
{
	return param.param == Loss::ReaderLeaves ? "ReaderLeaves" : "DeviceFull";
}

INSTANTIATE_TEST_SUITE_P(Outputs, Undeliverable,
                         testing::Values(Loss::ReaderLeaves, Loss::DeviceFull), lossName);

// A test of a program that is not there must say so, not report how the
// program ended.
TEST(Harness, SaysWhyAProgramCannotStart)
{
	try {
		harness::run(harness::program("no-such-program"), {}, "");
		FAIL() << "a program that is not there was run";
	} catch (const std::runtime_error &e) {
		EXPECT_NE(std::string(e.what()).find("cannot start"), std::string::npos) << e.what();
	}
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

// True if out is made only of the dialogue's four kinds of text.
bool wellFormed(const std::string &out, std::string &rest)
{
	const std::string menu = harness::lines("Choice (1=add, 0=remove, 2=list): ");
	const std::string value = "Value to add: ";
	const std::string lineEnd = harness::lines("\n");
	std::size_t p = 0;
	auto skip = [&](const std::string &text) {
		if (out.compare(p, text.size(), text) != 0)
			return false;
		p += text.size();
		return true;
	};
	auto number = [&] {
		std::size_t start = p;
		if (p < out.size() && out[p] == '-')
			++p;
		while (p < out.size() && out[p] >= '0' && out[p] <= '9')
			++p;
		return p > start;
	};
	while (p < out.size()) {
		bool ok = skip(menu) || skip(value) ||
		          (skip("Element: ") && number() && skip(" Value: ") && number() &&
		           skip(lineEnd)) ||
		          (skip("Element ") && number() && skip(": ") && number() && skip(lineEnd));
		if (!ok) {
			rest = out.substr(p, 80);
			return false;
		}
	}
	return true;
}

TEST(HostileInput, EndsCleanlyWithWellFormedOutput)
{
	for (unsigned seed : {1u, 2u, 3u}) {
		harness::Result r = harness::run(harness::program("lifomenu"), {}, hostileInput(seed), 60s);
		EXPECT_FALSE(r.timedOut) << "seed " << seed;
		EXPECT_EQ(r.status, 0) << "seed " << seed;
		EXPECT_EQ(r.err, "") << "seed " << seed;
		std::string rest;
		EXPECT_TRUE(wellFormed(r.out, rest)) << "seed " << seed << ": " << rest;
	}
}

} // namespace
