// The screen's text read from a pseudo console's rendering, sequence by
// sequence, here on every platform: only a Windows run has a console to
// render one.

#include "screen.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Rendering {
	const char *name;
	std::string bytes;
	std::string text;
};

void PrintTo(const Rendering &r, std::ostream *os)
{
	*os << r.name;
}

class Screen : public testing::TestWithParam<Rendering> {};

TEST_P(Screen, ReadAtOnce)
{
	const Rendering &r = GetParam();
	harness::Screen screen;
	std::string text;
	screen.read(r.bytes.data(), r.bytes.size(), text);
	EXPECT_EQ(text, r.text);
}

// A read may end anywhere, inside a sequence too.
TEST_P(Screen, ReadInPieces)
{
	const Rendering &r = GetParam();
	for (std::size_t cut = 0; cut <= r.bytes.size(); ++cut) {
		harness::Screen screen;
		std::string text;
		screen.read(r.bytes.data(), cut, text);
		screen.read(r.bytes.data() + cut, r.bytes.size() - cut, text);
		EXPECT_EQ(text, r.text) << "with the first read ending after byte " << cut;
	}
	harness::Screen screen;
	std::string text;
	for (char c : r.bytes)
		screen.read(&c, 1, text);
	EXPECT_EQ(text, r.text) << "read a byte at a time";
}

// "\x1b" "7": one literal would take the 7 into the hexadecimal escape.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Sequences, Screen, testing::Values(
	Rendering{"Nothing", "", ""},
	Rendering{"PlainText", "Value to add: ", "Value to add: "},
	Rendering{"LineEndsStay", "a\r\nb\n", "a\r\nb\n"},
	Rendering{"Colours", "\x1b[1;31mred\x1b[m \x1b[0mplain", "red plain"},
	Rendering{"CursorPositionAndErase", "\x1b[H\x1b[2J\x1b[12;40Hx\x1b[K", "x"},
	Rendering{"PrivateModes", "\x1b[?25l\x1b[?1004hx\x1b[?25h", "x"},
	Rendering{"IntermediateInACsi", "\x1b[2 qx", "x"},
	Rendering{"CursorForward", "a\x1b[3Cb", "a   b"},
	Rendering{"CursorForwardByDefaultOne", "a\x1b[Cb", "a b"},
	Rendering{"CursorForwardZeroIsOne", "a\x1b[0Cb", "a b"},
	Rendering{"CursorForwardTwoDigits", "\x1b[12C|", "            |"},
	Rendering{"ParametersEndWithTheirSequence", "\x1b[5m\x1b[Cx", " x"},
	Rendering{"TitleEndedByBell", "\x1b]0;C:\\bin\\harness_console.exe\ax", "x"},
	Rendering{"TitleEndedByStringTerminator", "\x1b]0;title\x1b\\x", "x"},
	Rendering{"TwoByteEscapes", "\x1b" "7x\x1b" "8\x1b=", "x"},
	Rendering{"EscapesWithIntermediates", "\x1b(Bx\x1b#8", "x"},
	Rendering{"APrompt",
	          "\x1b[?25l\x1b[2J\x1b[m\x1b[HChoice (1=add, 0=remove, 2=list):\x1b[1C"
	          "\x1b]0;C:\\bin\\harness_console.exe\a\x1b[?25h",
	          "Choice (1=add, 0=remove, 2=list): "}),
	testing::PrintToStringParamName());
// clang-format on

} // namespace
