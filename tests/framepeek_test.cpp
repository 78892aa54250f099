// framepeek: the ten-line report, checked by the shape of each line, then
// the four objects it shows checked against each other.

#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> splitLines(const std::string &text, const std::string &lineEnd)
{
	std::vector<std::string> result;
	std::size_t start = 0, end;
	while ((end = text.find(lineEnd, start)) != std::string::npos) {
		result.push_back(text.substr(start, end - start));
		start = end + lineEnd.size();
	}
	if (start < text.size())
		result.push_back(text.substr(start)); // an unterminated last line
	return result;
}

// The address in a line "NAME: ADDRESS ", where ADDRESS is 16 lower-case
// hexadecimal digits; false if the line is not of that shape.
bool addressLine(const std::string &line, const std::string &name, uint64_t &address)
{
	const std::string head = name + ": ";
	if (line.size() != head.size() + 17 || line.compare(0, head.size(), head) != 0 ||
	    line.back() != ' ')
		return false;
	std::string digits = line.substr(head.size(), 16);
	if (digits.find_first_not_of("0123456789abcdef") != std::string::npos)
		return false;
	address = std::stoull(digits, nullptr, 16);
	return true;
}

// Where every stack lies above 4 GiB, as on x86-64 and AArch64 Linux, a
// report of an address's low 32 bits alone shows.  Elsewhere (Windows
// among them) a stack may lie below.
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__)) && !defined(__ILP32__)
constexpr bool stackAboveFourGiB = true;
#else
constexpr bool stackAboveFourGiB = false;
#endif

struct Object {
	uint64_t address;
	uint64_t size;
};

struct CommandLine {
	const char *name;
	std::vector<std::string> args;
};

void PrintTo(const CommandLine &c, std::ostream *os)
{
	*os << c.name;
}

class Report : public testing::TestWithParam<CommandLine> {};

TEST_P(Report, ShowsFourDistinctObjectsOfOneFrame)
{
	harness::Result r = harness::run(harness::program("framepeek"), GetParam().args, "");
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(r.err, "");
	const std::string lineEnd = harness::lines("\n");
	ASSERT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), lineEnd.size())), lineEnd);
	std::vector<std::string> lines = splitLines(r.out, lineEnd);
	ASSERT_EQ(lines.size(), 10u) << r.out;

	EXPECT_EQ(lines[0], "Stack memory for main() ------------");
	EXPECT_EQ(lines[9], "------------------------------------");
	EXPECT_EQ(lines[9].size(), lines[0].size());

	const char *names[] = {"i", "j", "sum", "iErr"};
	const char *sizes[] = {"sizeOf: 1", "sizeOf: 4", "sizeOf: 8", "sizeOf: 16"};
	std::vector<Object> objects;
	for (int k = 0; k < 4; ++k) {
		const std::string &line = lines[static_cast<std::size_t>(1 + 2 * k)];
		uint64_t address = 0;
		ASSERT_TRUE(addressLine(line, names[k], address)) << testing::PrintToString(line);
		EXPECT_EQ(lines[static_cast<std::size_t>(2 + 2 * k)], sizes[k]);
		objects.push_back({address, std::stoull(sizes[k] + 8)});
	}

	uint64_t low = UINT64_MAX, high = 0;
	for (std::size_t a = 0; a < objects.size(); ++a) {
		EXPECT_NE(objects[a].address, 0u);
		low = std::min(low, objects[a].address);
		high = std::max(high, objects[a].address + objects[a].size);
		for (std::size_t b = a + 1; b < objects.size(); ++b) {
			bool apart = objects[a].address + objects[a].size <= objects[b].address ||
			             objects[b].address + objects[b].size <= objects[a].address;
			EXPECT_TRUE(apart) << names[a] << " and " << names[b] << " overlap";
		}
	}
	EXPECT_LT(high - low, 4096u) << "the four are not in one frame";
	if (stackAboveFourGiB) {
		EXPECT_GE(low, uint64_t(1) << 32) << "an address cut to 32 bits";
	}
}

INSTANTIATE_TEST_SUITE_P(Arguments, Report,
                         testing::Values(CommandLine{"None", {}},
                                         CommandLine{"Three", {"a", "two words", "--help"}}),
                         testing::PrintToStringParamName());

} // namespace
