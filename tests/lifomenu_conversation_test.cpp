// lifomenu in conversation: every answer is sent only once its prompt has
// arrived, so a prompt left in a buffer fails at the deadline instead of
// hanging the test.  On Windows the terminal is a pseudo console, whose
// screen is read as text: there each "\n" sent is Enter, and the end of
// input is Ctrl-Z and Enter.  A screen shows no stray CR, so the exact bytes
// are the pipes' to check.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harness {

void PrintTo(Conversation::Channel channel, std::ostream *os)
{
	*os << (channel == Conversation::Channel::Pipes ? "Pipes" : "Terminal");
}

} // namespace harness

namespace {

using harness::Conversation;
using harness::lines;
using namespace std::chrono_literals;

const std::string M = "Choice (1=add, 0=remove, 2=list): ";
const std::string V = "Value to add: ";

class Talk : public testing::TestWithParam<Conversation::Channel> {
protected:
	void SetUp() override
	{
		if (GetParam() == Conversation::Channel::Terminal && !harness::hasTerminal())
			GTEST_SKIP() << "no pseudo-terminal here, nor a pseudo console (Windows 10 1809 on)";
		talk.emplace(harness::program("lifomenu"), GetParam());
	}

	std::optional<Conversation> talk;

	// Sends answer and expects reply, and nothing more.
	void answer(const std::string &text, const std::string &reply)
	{
		talk->send(text);
		EXPECT_TRUE(talk->expect(lines(reply))) << "after " << testing::PrintToString(text)
		                                        << " came " << testing::PrintToString(talk->got());
	}

	void endsCleanly()
	{
		harness::Result r = talk->finish();
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "");
		EXPECT_EQ(r.status, 0);
		EXPECT_FALSE(r.timedOut) << "the output did not end";
	}
};

TEST_P(Talk, EachPromptArrivesBeforeItsAnswerIsSent)
{
	ASSERT_TRUE(talk->expect(M)) << testing::PrintToString(talk->got());
	answer("1\n", V);
	answer("5\n", M);
	answer("1\n", V);
	answer("-7\n", M);
	answer("2\n", "Element 0: 5\nElement 1: -7\n" + M);
	answer("0\n", "Element: 1 Value: -7\n" + M);
	answer("3\n", M);
	talk->endInput();
	endsCleanly();
}

TEST_P(Talk, AnswersAlreadyWaitingComeBackTogether)
{
	ASSERT_TRUE(talk->expect(M));
	answer("1 5 1 6\n2\n", V + M + V + M + "Element 0: 5\nElement 1: 6\n" + M);
	answer("x\n", "");
	endsCleanly();
}

TEST_P(Talk, AnswerSplitAcrossWrites)
{
	ASSERT_TRUE(talk->expect(M));
	answer("1\n", V);
	talk->send("4");
	EXPECT_TRUE(talk->quietFor(200ms)) << testing::PrintToString(talk->got());
	answer("2\n", M);
	talk->send("2");
	EXPECT_TRUE(talk->quietFor(100ms)) << testing::PrintToString(talk->got());
	answer("\n", "Element 0: 42\n" + M);
	talk->endInput();
	endsCleanly();
}

// A terminal's end of file is typed, not final: the program itself must
// take it as the end, or it would wait at the menu prompt for more.
TEST_P(Talk, EndOfInputAtTheValuePrompt)
{
	ASSERT_TRUE(talk->expect(M));
	answer("1\n", V);
	talk->endInput();
	EXPECT_TRUE(talk->expect(M)) << testing::PrintToString(talk->got());
	endsCleanly();
}

TEST_P(Talk, TextEndsTheDialogue)
{
	ASSERT_TRUE(talk->expect(M));
	answer("1\n", V);
	answer("8\n", M);
	talk->send("stop\n");
	endsCleanly();
}

INSTANTIATE_TEST_SUITE_P(Channels, Talk,
                         testing::Values(Conversation::Channel::Pipes,
                                         Conversation::Channel::Terminal),
                         testing::PrintToStringParamName());

} // namespace
