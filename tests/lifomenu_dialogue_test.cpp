// lifomenu's dialogue, case by case: the whole input at once, then the whole
// output compared byte for byte.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string M = "Choice (1=add, 0=remove, 2=list): ";
const std::string V = "Value to add: ";

std::string listed(int index, long long value)
{
	return "Element " + std::to_string(index) + ": " + std::to_string(value) + "\n";
}

std::string removed(int index, long long value)
{
	return "Element: " + std::to_string(index) + " Value: " + std::to_string(value) + "\n";
}

std::string times(int n, const std::string &text)
{
	std::string result;
	for (int i = 0; i < n; ++i)
		result += text;
	return result;
}

struct Case {
	const char *name;
	std::string input;
	std::string output;
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

class Dialogue : public testing::TestWithParam<Case> {};

TEST_P(Dialogue, Writes)
{
	const Case &c = GetParam();
	harness::Result r = harness::run(harness::program("lifomenu"), {}, c.input);
	EXPECT_FALSE(r.timedOut);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, harness::lines(c.output));
}

// Fills the stack: 256 adds of 1000 * i - 7, each answered by the menu.
std::string fillInput()
{
	std::string input;
	for (int i = 0; i < 256; ++i)
		input += "1 " + std::to_string(1000 * i - 7) + "\n";
	return input;
}

std::string fullListing()
{
	std::string output;
	for (int i = 0; i < 256; ++i)
		output += listed(i, 1000 * i - 7);
	return output;
}

std::string longestListing()
{
	std::string output;
	for (int i = 0; i < 256; ++i)
		output += listed(i, -2147483648LL);
	return output;
}

// Spaces that leave n bytes of a 64 KiB read for what follows.
std::string padTo(std::size_t n)
{
	return std::string(65536 - n, ' ');
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Basics, Dialogue, testing::Values(
	Case{"WorkedExample", "1\n5\n1\n-7\n2\n0\nquit\n",
	     M + V + M + V + M + listed(0, 5) + listed(1, -7) + M + removed(1, -7) + M},
	Case{"EmptyInput", "", M},
	Case{"OnlyWhiteSpace", " \n\t\n", M},
	Case{"RemoveFromEmptyStack", "0", M + M},
	Case{"OtherChoiceThenListOfEmptyStack", "7 2", M + M + M},
	Case{"OtherChoicesSelectNothing", "3 -1 -2 2147483647 -2147483648 1 9 2",
	     times(6, M) + V + M + listed(0, 9) + M},
	Case{"RemoveShowsIndexLeft", "1 10 1 20 1 30 0 0 2 0 0",
	     times(3, V + M).insert(0, M) + removed(2, 30) + M + removed(1, 20) + M + listed(0, 10) +
	         M + removed(0, 10) + M + M},
	Case{"ListLeavesStackAlone", "1 4 2 2 0 2",
	     M + V + M + listed(0, 4) + M + listed(0, 4) + M + removed(0, 4) + M + M},
	Case{"SlotsAboveTopAreNotListed", "1 1 1 2 0 1 3 2",
	     M + V + M + V + M + removed(1, 2) + M + V + M + listed(0, 1) + listed(1, 3) + M}),
	testing::PrintToStringParamName());
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Numbers, Dialogue, testing::Values(
	Case{"SignsAndLeadingZeros", "1 +42 1 -0 1 007 00001 -0009 +2",
	     M + times(4, V + M) + listed(0, 42) + listed(1, 0) + listed(2, 7) + listed(3, -9) + M},
	Case{"LeadingZeroChoiceRemoves", "1 5 000 2", M + V + M + removed(0, 5) + M + M},
	Case{"EveryKindOfWhiteSpace", "\t1\n5\v1\f6\r\n2 \t\r\n", M + V + M + V + M + listed(0, 5) +
	                                                              listed(1, 6) + M},
	Case{"SeveralNumbersOnALineOrOnePerLine", "1\n\n\n8 2\n", M + V + M + listed(0, 8) + M},
	Case{"ThirtyTwoBitLimits", "1 2147483647 1 -2147483648 2",
	     M + V + M + V + M + listed(0, 2147483647) + listed(1, -2147483648LL) + M},
	// Out of range: read whole, and no value.  4294967297 would be 1 (add)
	// if it wrapped.
	Case{"ChoiceOutOfRangeSelectsNothing", "4294967297 2147483648 -2147483649 2 1 3 2",
	     M + M + M + M + M + V + M + listed(0, 3) + M},
	Case{"ValueOutOfRangeIsDropped", "1 2147483648 1 -2147483649 1 99999999999999999999 1 6 2",
	     M + times(4, V + M) + listed(0, 6) + M},
	// Ten digits at the limit, then more: a guard that stopped one digit
	// early would read this as -2147483648.
	Case{"NegativeLimitThenMoreDigitsIsDropped", "1 -21474836480 1 7 2",
	     M + V + M + V + M + listed(0, 7) + M},
	// 2^64 + 1: a magnitude that grew unguarded would wrap to 1.
	Case{"ValuePastSixtyFourBitsIsDropped", "1 18446744073709551617 2", M + V + M + M},
	Case{"HugeNumberIsReadWhole", "1 " + std::string(100000, '9') + " 2",
	     M + V + M + M}),
	testing::PrintToStringParamName());
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(NoNumber, Dialogue, testing::Values(
	Case{"TextEndsTheDialogue", "1 5 abc 2", M + V + M},
	Case{"TextRightAfterANumberStaysUnread", "1 5 2x 2", M + V + M + listed(0, 5) + M},
	Case{"InputEndingAtTheValuePrompt", "1", M + V + M},
	Case{"LoneSignEndsTheDialogue", "+ 2", M},
	// The failed read takes the sign, so the menu read that follows goes on
	// to the 2; what the failed read leaves must not be pushed.
	Case{"FailedValueReadPushesNothing", "1 5 1 - 2", M + V + M + V + M + listed(0, 5) + M},
	Case{"FailedFirstValueReadPushesNothing", "1 + 2", M + V + M + M},
	Case{"SignAtTheEndOfInputPushesNothing", "1 5 1 -", M + V + M + V + M},
	Case{"TextAtTheValuePromptEndsTheDialogue", "1 5 1 x 2", M + V + M + V + M},
	// One sign at most: the failed read takes the first and leaves the
	// second, so "-5" is next read as a choice.
	Case{"SecondSignStartsTheNextNumber", "1 5 1 +-5 2",
	     M + V + M + V + M + M + listed(0, 5) + M},
	Case{"TwoSignsEndTheDialogue", "-+6 2", M},
	// A control byte is no white space: "%d" stops at it.
	Case{"ControlByteEndsTheDialogue", "1\x01" "5 2", M + V + M},
	// On Windows a Ctrl-Z byte ends the input; elsewhere it is no number:
	// either way the dialogue ends there, as it would with scanf.
	Case{"CtrlZEndsTheDialogue", "1 5 1\x1a" "6 2", M + V + M + V + M}),
	testing::PrintToStringParamName());
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Capacity, Dialogue, testing::Values(
	Case{"The257thValueIsReadAndDropped", fillInput() + "1 999 2",
	     M + times(257, V + M) + fullListing() + M},
	Case{"RoomAgainAfterARemove", fillInput() + "0 1 4242 2",
	     M + times(256, V + M) + removed(255, 255 * 1000 - 7) + M + V + M +
	         fullListing().substr(0, fullListing().rfind("Element 255")) + listed(255, 4242) + M},
	// Output is held 64 KiB at a time: listings cross the end of that
	// buffer several times.
	Case{"ListingsPastTheOutputBuffer", fillInput() + times(40, "2\n"),
	     M + times(256, V + M) + times(40, fullListing() + M)},
	// The longest lines, "Element 255: -2147483648\n", in every slot: a
	// listing kept in too little room overflows it (the sanitizers see it).
	Case{"FullStackOfTheLongestValues", times(256, "1 -2147483648\n") + "2",
	     M + times(256, V + M) + longestListing() + M}),
	testing::PrintToStringParamName());
// clang-format on

// The program reads 64 KiB at a time: these put a number, a sign or a run
// of white space across the end of a read.
// clang-format off
INSTANTIATE_TEST_SUITE_P(AcrossReads, Dialogue, testing::Values(
	Case{"Digits", padTo(3) + "1 123456 2", M + V + M + listed(0, 123456) + M},
	Case{"Sign", padTo(3) + "1 -5 2", M + V + M + listed(0, -5) + M},
	Case{"LeadingZeros", "1 " + std::string(70000, '0') + "42 2", M + V + M + listed(0, 42) + M},
	Case{"NumberOverThreeReads", "1 " + std::string(140000, '0') + "42 2",
	     M + V + M + listed(0, 42) + M},
	Case{"WhiteSpace", std::string(200000, '\n') + "1 1 2", M + V + M + listed(0, 1) + M},
	Case{"NumberEndsAtTheEndOfARead", padTo(1) + "1", M + V + M},
	// A CR that ends a read still ends the number: it is no line end to
	// join with what follows.
	Case{"CarriageReturnEndsARead", padTo(5) + "1 12\r3 2", M + V + M + M + listed(0, 12) + M}),
	testing::PrintToStringParamName());
// clang-format on

// What the dialogue has not used of a file stays there for the next
// program that reads it, as in (lifomenu; cat) < script.  On Windows, as
// for scanf, what the C runtime's text mode has read stays read: all that
// the program's 64 KiB reads took.
struct Rest {
	const char *name;
	std::string input;
	std::string unread;
	std::string unreadOnWindows;
};

void PrintTo(const Rest &r, std::ostream *os)
{
	*os << r.name;
}

class LeftUnread : public testing::TestWithParam<Rest> {};

TEST_P(LeftUnread, ForTheNextReader)
{
	const Rest &c = GetParam();
	harness::Result r = harness::run(harness::program("lifomenu"), {}, c.input);
	EXPECT_EQ(r.status, 0);
#ifdef _WIN32
	EXPECT_EQ(r.unread, c.unreadOnWindows);
#else
	EXPECT_EQ(r.unread, c.unread);
#endif
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Input, LeftUnread, testing::Values(
	Rest{"TextAfterTheLastChoice", "1 5 2 rest of the script\n", "rest of the script\n", ""},
	Rest{"TextAtTheValuePrompt", "1 x 2\n", "x 2\n", ""},
	// The failed read takes the sign.
	Rest{"TextAfterALoneSign", "1 5 -x rest\n", "x rest\n", ""},
	Rest{"NothingAtTheEndOfInput", "1 5 2 \n\n", "", ""},
	Rest{"TextInTheSecondRead", padTo(2) + "1 5 2 rest", "rest", ""},
	// Read 64 KiB ahead of the end of the dialogue.
	Rest{"TextBeforeAReadsEnd", "2 stop" + padTo(6) + "1 5 2", "stop" + padTo(6) + "1 5 2",
	     "1 5 2"}),
	testing::PrintToStringParamName());
// clang-format on

// Once output fails, nothing more is read: a number is taken only when all
// the output before it got out, as when each prompt is flushed before its
// answer is read, and the rest goes back from just after the last one
// taken, or after the sign or white space that the read took, wherever the
// failure shows: at a read, inside a number or not, at a full buffer or at
// the end.  The output is a file with room for a given number of bytes, as
// on a device that fills up there.  Only POSIX systems give the rest back.
struct Failed {
	const char *name;
	std::string input;
	std::size_t room;
	std::string written;
	std::string unread;
};

void PrintTo(const Failed &f, std::ostream *os)
{
	*os << f.name;
}

class FailedOutput : public testing::TestWithParam<Failed> {};

TEST_P(FailedOutput, LeavesTheRestUnread)
{
	const Failed &c = GetParam();
	if (!harness::hasOutputLimit())
		GTEST_SKIP() << "Windows has no limit on the size of a file to fail a write with";
	harness::Result r = harness::runWithRoom(harness::program("lifomenu"), {}, c.input, c.room);
	EXPECT_FALSE(r.timedOut);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, c.written);
	EXPECT_EQ(r.unread, c.unread);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rest, FailedOutput, testing::Values(
	// The value prompt does not get out whole: the first 1 is the last
	// number taken, though the whole script is read by then.  The failure
	// shows at the end, at a read after the last number and in it.
	Failed{"ShownAtTheEnd", "1 5 1 6 2 q\n", 40, M + "Value ", " 5 1 6 2 q\n"},
	Failed{"ShownAtARead", "1 5 1 6 2\n", 40, M + "Value ", " 5 1 6 2\n"},
	Failed{"ShownInANumber", "1 5 1 6 2", 40, M + "Value ", " 5 1 6 2"},
	// The value prompt gets out to its last byte, and nothing after it.
	Failed{"PromptOutWhole", "1 5 1 6 2 q\n", 48, M + V, " 1 6 2 q\n"},
	// All but the last byte of the output: the read that takes the last
	// white space is not made.
	Failed{"AllButTheLastByte", "1 5 \n", 81, (M + V + M).substr(0, 81), " \n"},
	// The second 64 KiB read goes on with a number, a sign or white space:
	// the write before it fails one byte short, after the 5's prompt.
	Failed{"AtAReadInANumber", "1 5 " + padTo(6) + "1234 2 rest", 81, (M + V + M).substr(0, 81),
	       " " + padTo(6) + "1234 2 rest"},
	Failed{"AtAReadAfterASign", "1 5 " + padTo(5) + "-1234 2 rest", 81,
	       (M + V + M).substr(0, 81), " " + padTo(5) + "-1234 2 rest"},
	Failed{"AtAReadInWhiteSpace", "1 5" + padTo(3) + "   2 rest", 81, (M + V + M).substr(0, 81),
	       padTo(3) + "   2 rest"},
	Failed{"AtTheStart", "1 5 2 rest", 0, "", "1 5 2 rest"},
	// A lone sign is taken by the read that fails on it; so is the white
	// space before text that is no number.
	Failed{"AfterALoneSign", "1 - 2 rest", 81, (M + V + M).substr(0, 81), " 2 rest"},
	Failed{"BeforeText", "1 x 2", 81, (M + V + M).substr(0, 81), "x 2"},
	// The 11th listing fills the output buffer: the 256 adds' prompts and
	// ten listings with their menus take 61578 of its 65536 bytes, and a
	// listing takes 4895.  That write fails one byte short: what follows
	// the 11th list choice goes back.
	Failed{"AtAFullOutputBuffer", fillInput() + times(40, "2\n") + "rest", M.size() + 65535,
	       (M + times(256, V + M) + times(11, fullListing() + M)).substr(0, M.size() + 65535),
	       times(29, "\n2") + "\nrest"},
	// That write gets out whole, and the next takes nothing: the reads
	// before the full buffer stay taken.
	Failed{"AfterAFullOutputBuffer", fillInput() + times(40, "2\n") + "rest", M.size() + 65536,
	       (M + times(256, V + M) + times(11, fullListing() + M)).substr(0, M.size() + 65536),
	       times(29, "\n2") + "\nrest"}),
	testing::PrintToStringParamName());
// clang-format on

} // namespace
