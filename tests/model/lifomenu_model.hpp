// lifomenu's dialogue as a plain function of its input: the exact output,
// how much of the input it consumes, and where each of its number reads
// stands, for the tests to compare the program against.  Written for
// reading, not for speed: no buffers, one byte at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace model {

// One number read, as "%d" reads it.  Positions are offsets in the input.
struct Scan {
	std::size_t end = 0;       // the first byte it looked at and left; the input's size at its end
	std::size_t outBefore = 0; // the output written before it began
};

struct Dialogue {
	std::string output;
	std::size_t consumed = 0; // the unread rest is input.substr(consumed)
	std::vector<Scan> scans;
};

enum class Read { Got, OutOfRange, NoNumber };

inline bool isSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

// Reads at pos: white space, an optional sign, digits.  A sign with no
// digit after it stays taken; so does all white space before the text that
// is no number.
inline Read readNumber(const std::string &in, std::size_t &pos, std::int32_t &value, Scan &scan)
{
	// Past the end stands a byte that is neither space, sign nor digit.
	auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
	while (isSpace(at(pos)))
		++pos;
	bool negative = at(pos) == '-';
	if (at(pos) == '-' || at(pos) == '+')
		++pos;
	bool any = isDigit(at(pos));
	// Anything past 2^32 is out of range already, so it stays there.
	std::uint64_t magnitude = 0;
	for (; isDigit(at(pos)); ++pos)
		magnitude =
		    std::min<std::uint64_t>(magnitude * 10 + std::uint64_t(at(pos) - '0'), 1ull << 32);
	scan.end = pos;
	if (!any)
		return Read::NoNumber;
	if (magnitude > (negative ? 2147483648u : 2147483647u))
		return Read::OutOfRange;
	value = std::int32_t(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
	return Read::Got;
}

// The whole dialogue on the input `in`, its lines ending in lineEnd: "\n",
// or on Windows "\r\n".
inline Dialogue run(const std::string &in, const std::string &lineEnd)
{
	const std::string menu = "Choice (1=add, 0=remove, 2=list): ";
	Dialogue d;
	std::vector<std::int32_t> stack;
	std::size_t pos = 0;
	auto read = [&](std::int32_t &v) {
		Scan scan;
		scan.outBefore = d.output.size();
		Read got = readNumber(in, pos, v, scan);
		d.scans.push_back(scan);
		return got;
	};
	d.output += menu;
	std::int32_t choice = 0;
	for (Read got; (got = read(choice)) != Read::NoNumber; d.output += menu) {
		if (got == Read::OutOfRange)
			continue;
		if (choice == 1) {
			d.output += "Value to add: ";
			std::int32_t value = 0;
			if (read(value) == Read::Got && stack.size() < 256)
				stack.push_back(value);
		} else if (choice == 0 && !stack.empty()) {
			d.output += "Element: " + std::to_string(stack.size() - 1) +
			            " Value: " + std::to_string(stack.back()) + lineEnd;
			stack.pop_back();
		} else if (choice == 2) {
			for (std::size_t i = 0; i < stack.size(); ++i)
				d.output +=
				    "Element " + std::to_string(i) + ": " + std::to_string(stack[i]) + lineEnd;
		}
	}
	d.consumed = pos;
	return d;
}

// The scan that reads more input once `delivered` bytes are in: the first
// that looks at the byte at that offset, or for the end of input there.
// The output before it must be out by then.  scans.size() if none does.
inline std::size_t readingScan(const Dialogue &d, std::size_t delivered)
{
	// The scans' ends only grow: a search, for the fuzzer's many reads.
	auto reading = std::partition_point(d.scans.begin(), d.scans.end(),
	                                    [&](const Scan &scan) { return scan.end < delivered; });
	return std::size_t(reading - d.scans.begin());
}

// Where the unread rest begins when output fails after `delivered` bytes
// of it have got out.  A read is made only once all the output before it
// is out, as when each prompt is flushed before its answer is read: the
// rest begins right after what the last read whose prompt got out whole
// took, its number, its sign with no digit after it or its white space;
// at the start, if not even the first menu got out.  Where the failure
// shows, at a read, at a full buffer or at the end, does not matter.
inline std::size_t restAfterFailure(const Dialogue &d, std::size_t delivered)
{
	// The output before each scan only grows.
	auto after = std::partition_point(d.scans.begin(), d.scans.end(), [&](const Scan &scan) {
		return scan.outBefore <= delivered;
	});
	return after == d.scans.begin() ? 0 : std::prev(after)->end;
}

} // namespace model
