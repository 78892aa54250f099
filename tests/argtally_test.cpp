// argtally: the one line, with the count of command-line words.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
	const char *name;
	std::vector<std::string> args;
};

void PrintTo(const Case &c, std::ostream *os)
{
	*os << c.name;
}

class Arguments : public testing::TestWithParam<Case> {};

TEST_P(Arguments, AreCountedWithTheProgramName)
{
	const Case &c = GetParam();
	harness::Result r = harness::run(harness::program("argtally"), c.args, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, harness::lines("main: a = 5, b = 17, argc = " +
	                                std::to_string(c.args.size() + 1) + "\n"));
}

std::vector<std::string> many(int n)
{
	std::vector<std::string> args;
	for (int i = 0; i < n; ++i)
		args.push_back("arg" + std::to_string(i));
	return args;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Lines, Arguments, testing::Values(
	Case{"None", {}},
	Case{"Three", {"one", "two", "three"}},
	Case{"Empty", {""}},
	Case{"WithSpacesAndQuotes", {"two words", " ", "\"quoted\"", "back\\slash"}},
	Case{"NonAscii", {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "-"}},
	Case{"LooksLikeOptions", {"--help", "-v", "--"}},
	Case{"TwoHundred", many(200)}),
	testing::PrintToStringParamName());
// clang-format on

TEST(Input, IsNotRead)
{
	harness::Result r = harness::run(harness::program("argtally"), {}, "1 2 3\n");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	EXPECT_EQ(r.out, harness::lines("main: a = 5, b = 17, argc = 1\n"));
}

} // namespace
