// lifomenu: a numbered menu over a stack of at most 256 integers.
//
// Numbers are read as "%d" reads them and printed as "%d" prints them, but
// through two local buffers and raw reads and writes: a script of a million
// commands must keep up with a pipe, and a prompt must still be out before
// the program waits for its answer.

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The platform's calls, and its line end: on Windows the lines carry their
// "\r\n" themselves and a full buffer is one write.  Standard input stays
// in the C runtime's text mode: its CR LF reads as white space and a Ctrl-Z
// ends it, as for scanf.
#ifdef _WIN32
#include <algorithm>
#include <io.h>
#include <stdlib.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// Without it windows.h defines min and max as macros.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

constexpr char LINE_END[] = "\r\n";

// Nothing to set up: a reader that went away fails the write, with no
// signal.
void setUpStreams()
{
}

// A pipe in PIPE_NOWAIT mode, as a parent may leave it, fails a read with
// ERROR_NO_DATA while it is empty and takes nothing while it is full.
// Windows has no call that waits for such a pipe to be ready, so it is
// tried again after a sleep; a pipe whose other end has gone fails with
// another error, which ends the dialogue.  No call here is interrupted by a
// signal.
//
// The first sleep is a timer tick at most, and each one after it twice as
// long, up to 64 ms: a pipe that stays empty or full for long costs next to
// no processor time (under wine each try is also a round trip to its
// server, and at 16 ms a stall of 10 s cost the two 0.15 s), and one that
// is ready again soon is tried again soon.
void sleepLonger(DWORD &ms)
{
	Sleep(ms);
	ms = std::min<DWORD>(ms * 2, 64);
}

int systemRead(char *buf, std::size_t size)
{
	int n;
	DWORD wait = 1;
	while ((n = _read(0, buf, static_cast<unsigned>(size))) < 0 && _doserrno == ERROR_NO_DATA)
		sleepLonger(wait);
	return n;
}

// What a pipe holds when empty: the buffer that the end h writes into, the
// server's outgoing one or the client's incoming one.  At least a byte.
DWORD pipeBuffer(HANDLE h)
{
	DWORD flags = 0, out = 0, in = 0;
	if (!GetNamedPipeInfo(h, &flags, &out, &in, nullptr))
		return 1;
	return std::max<DWORD>((flags & PIPE_SERVER_END) != 0 ? out : in, 1);
}

// Written to the handle itself: the C runtime's text mode would write each
// line in pieces of its own.  A PIPE_NOWAIT pipe takes a write whole or
// not at all, and no more than its buffer holds unless its reader waits in
// a read, so a piece that does not fit is halved until one does.  When not
// even a byte fits, the pipe is full: then each wait is followed by one
// write of what its empty buffer holds, however long the reader stalls.
int systemWrite(const char *buf, std::size_t len)
{
	HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
	DWORD left = static_cast<DWORD>(len), size = left, n = 0, whenEmpty = 0, wait = 1;
	bool full = false;
	while (left > 0) {
		if (!WriteFile(h, buf, size, &n, nullptr))
			return -1;
		if (n > 0) {
			buf += n;
			left -= n;
			size = left;
			full = false;
			wait = 1;
			continue;
		}
		if (whenEmpty == 0) {
			// Only a pipe takes nothing and calls it success; anything else
			// that did would never take more.  No file or device that a test
			// can give does.
			if (GetFileType(h) != FILE_TYPE_PIPE) // GCOVR_EXCL_BR_LINE
				return -1;                        // GCOVR_EXCL_LINE
			whenEmpty = pipeBuffer(h);
		}
		if (size > 1 && !full) {
			size /= 2;
		} else {
			full = true;
			sleepLonger(wait);
			size = std::min(left, whenEmpty);
		}
	}
	return static_cast<int>(len);
}

// Text mode has dropped CRs and stopped at a Ctrl-Z, so what was read ahead
// is no count of bytes in the file: it stays read, as it does for scanf.
void giveBack(std::size_t)
{
}

} // namespace
#else
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr char LINE_END[] = "\n";

// A reader that went away shows as a failed write, not as a death by
// signal: the run ends as at the end of input, with status 0.
void setUpStreams()
{
	std::signal(SIGPIPE, SIG_IGN);
}

// The non-blocking flag belongs to the open file, not to this process: a
// parent, or an earlier program on the same terminal or pipe, may have
// left it set.  Such a stream is waited for, as a blocking one would be:
// true if the call failed only because the stream was not ready, or a
// signal came first, and now may be tried again.
bool waitedForReady(int fd, short events)
{
	if (errno == EINTR)
		return true;
	// Where EWOULDBLOCK is EAGAIN, as on Linux, its test is never reached.
	if (errno != EAGAIN && errno != EWOULDBLOCK) // GCOVR_EXCL_BR_LINE
		return false;
	struct pollfd p = {fd, events, 0};
	return poll(&p, 1, -1) >= 0 || errno == EINTR;
}

ssize_t systemRead(char *buf, std::size_t size)
{
	ssize_t n;
	while ((n = read(0, buf, size)) < 0 && waitedForReady(0, POLLIN))
		;
	return n;
}

ssize_t systemWrite(const char *buf, std::size_t len)
{
	ssize_t n;
	while ((n = write(1, buf, len)) < 0 && waitedForReady(1, POLLOUT))
		;
	return n;
}

// What was read ahead and not used goes back to a seekable standard input,
// for the next program that reads it, as the C library does for scanf.  A
// pipe or a terminal cannot take it back.
void giveBack(std::size_t unused)
{
	if (unused > 0)
		lseek(0, -static_cast<off_t>(unused), SEEK_CUR);
}

} // namespace
#endif

namespace {

constexpr int32_t STACK_CAPACITY = 256;

// Fills buf from standard input.  0 is the end of input, and so is a failed
// read: there is nothing better to do with one.
std::size_t readIn(char *buf, std::size_t size)
{
	auto n = systemRead(buf, size);
	return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Writes all of buf to standard output: how much of it got out, less than
// len once that has failed.
std::size_t writeOut(const char *buf, std::size_t len)
{
	std::size_t done = 0;
	while (done < len) {
		auto n = systemWrite(buf + done, len - done);
		if (n <= 0)
			break;
		done += static_cast<std::size_t>(n);
	}
	return done;
}

bool isSpace(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
	return c >= '0' && c <= '9';
}

// The scanning helpers stop at the '\0' that follows the buffered input.
const char *skipSpaces(const char *p)
{
	while (isSpace(*p))
		++p;
	return p;
}

// Stops growing just past the 32-bit range, so it cannot overflow.
const char *addDigits(const char *p, uint64_t &magnitude)
{
	for (; isDigit(*p); ++p)
		if (magnitude <= 2147483648u)
			magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
	return p;
}

// The append()s write at p and return the end of what they wrote.
template <std::size_t N>
char *append(char *p, const char (&s)[N])
{
	std::memcpy(p, s, N - 1);
	return p + N - 1;
}

// v in decimal, as "%d" prints it: at most 11 bytes, "-2147483648".
char *append(char *p, int32_t v)
{
	return std::to_chars(p, p + 11, v).ptr;
}

// One line of the dialogue: text, number, text, number, line end.
template <std::size_t A, std::size_t B>
char *line(char *p, const char (&a)[A], int32_t x, const char (&b)[B], int32_t y)
{
	return append(append(append(append(append(p, a), x), b), y), LINE_END);
}

// The longest list line: "Element 255: -2147483648" and the line end.
constexpr std::size_t LONGEST_LIST_LINE = 24 + sizeof LINE_END - 1;

// All the output that may come between one read of a number and the next:
// a prompt at least, and "Value to add: " is the shortest.
constexpr std::size_t SHORTEST_PROMPT = 14;

// Standard output, through a buffer that is written out when it is full
// and when asked to.  64 KiB is a pipe's capacity on Linux: one write
// fills it.
//
// A number is taken only once all the output before it has got out, as
// when each prompt is flushed before its answer is read.  So the buffer
// keeps, for each read since it was last written out, where the output
// before it ended and where what it took ends in the input: a write that
// fails part way shows which of them were made.
class Output {
public:
	void put(const char *s, std::size_t n)
	{
		while (n > sizeof buf - len) {
			std::size_t k = sizeof buf - len;
			std::memcpy(buf + len, s, k);
			len += k;
			s += k;
			n -= k;
			flush();
		}
		std::memcpy(buf + len, s, n);
		len += n;
	}

	template <std::size_t N>
	void put(const char (&s)[N])
	{
		put(s, N - 1);
	}

	// All the output so far, counted from the start.
	std::size_t size() const { return flushed + len; }

	// A read after `before` bytes of output, which took the input up to
	// offset `end`.
	void read(std::size_t before, std::size_t end)
	{
		prompted[count] = static_cast<uint32_t>(before - flushed);
		readEnd[count] = end;
		++count;
	}

	// Once output has failed nothing more can be answered: the dialogue
	// ends at its next read.  Otherwise a reader that left would have us
	// read on forever.
	void flush()
	{
		if (!hasFailed) {
			std::size_t out = writeOut(buf, len);
			hasFailed = out < len;
			while (count > 0 && prompted[count - 1] > out)
				--count;
			if (count > 0)
				takenEnd = readEnd[count - 1];
			count = 0;
		}
		flushed += len;
		len = 0;
	}

	bool failed() const { return hasFailed; }

	// Where what the last read whose prompt got out whole took ends in the
	// input: once output has failed, the unread rest begins there.
	std::size_t taken() const { return takenEnd; }

private:
	char buf[65536];
	std::size_t len = 0;
	// The output before buf's first byte.
	std::size_t flushed = 0;
	// The reads since buf was last written out: where in buf the output
	// before each ended (at its start, for one that went on after the
	// write), and where in the input what it took ends.  They lie
	// SHORTEST_PROMPT bytes apart at least.
	static constexpr std::size_t MOST_READS = sizeof buf / SHORTEST_PROMPT + 1;
	uint32_t prompted[MOST_READS];
	std::size_t readEnd[MOST_READS];
	std::size_t count = 0, takenEnd = 0;
	bool hasFailed = false;
};

// What scan() found.  A number outside the 32-bit range is read whole but
// gives no value; anything else that is not a number ends the dialogue.
enum class Scan { Got, OutOfRange, NoNumber };

// Standard input, through a buffer, read as "%d" reads it.  The output is
// flushed before every read, since a read may wait.
class Input {
public:
	explicit Input(Output &output) : out(output) { buf[0] = '\0'; }

	// Reads one number as "%d" does, into v only when it fits, and keeps
	// what it took with the output before it.  Once output has failed
	// nothing more is scanned.
	Scan scan(int32_t &v)
	{
		if (out.failed())
			return Scan::NoNumber;
		std::size_t before = out.size();
		Scan got = scanNumber(v);
		out.read(before, offset());
		return got;
	}

	// What has been read ahead and not taken: once output has failed, all
	// after the last read whose prompt got out whole.
	std::size_t unread() const
	{
		std::size_t read = filled + static_cast<std::size_t>(last - buf);
		return read - (out.failed() ? out.taken() : offset());
	}

private:
	// The read itself.  One that a failed write cuts short ends there, as
	// at the end of input: what it took is never looked at, since the
	// write's failure has already fixed where the rest begins.
	Scan scanNumber(int32_t &v)
	{
		while ((next = skipSpaces(next)) == last)
			if (!refill())
				return Scan::NoNumber;
		bool negative = *next == '-';
		if (*next == '+' || *next == '-')
			if (++next == last && !refill())
				return Scan::NoNumber;
		if (!isDigit(*next))
			return Scan::NoNumber;
		uint64_t magnitude = 0;
		while ((next = addDigits(next, magnitude)) == last && refill())
			;
		if (magnitude > (negative ? 2147483648u : 2147483647u))
			return Scan::OutOfRange;
		int64_t signedValue = static_cast<int64_t>(magnitude);
		v = static_cast<int32_t>(negative ? -signedValue : signedValue);
		return Scan::Got;
	}

	// How much input has been scanned: a number's start may lie in a fill
	// of the buffer that a later one has replaced.
	std::size_t offset() const { return filled + static_cast<std::size_t>(next - buf); }

	// The end of input is final: a terminal would let a read go on after
	// it.  Nor is anything read once output has failed, not even the rest
	// of a number: no answer could reach anyone.
	bool refill()
	{
		out.flush();
		if (ended || out.failed())
			return false;
		filled += static_cast<std::size_t>(last - buf);
		std::size_t n = readIn(buf, sizeof buf - 1);
		ended = n == 0;
		next = buf;
		last = buf + n;
		buf[n] = '\0';
		return !ended;
	}

	Output &out;
	// 64 KiB, a pipe's capacity, and the '\0' that no scan goes past.
	char buf[65536 + 1];
	const char *next = buf, *last = buf;
	// The input before buf's first byte.
	std::size_t filled = 0;
	bool ended = false;
};

} // namespace

int main()
{
	static constexpr char MENU[] = "Choice (1=add, 0=remove, 2=list): ";
	static constexpr char VALUE[] = "Value to add: ";

	int32_t stack[STACK_CAPACITY];
	int32_t top = 0;
	int32_t choice;
	int32_t value = 0;

	// Scripts list far more often than they push, so each element's list
	// line is rendered once, when it is pushed, and a list is one copy.
	// The bottom k elements' lines are listing[0, listed[k]).
	char listing[STACK_CAPACITY * LONGEST_LIST_LINE];
	std::size_t listed[STACK_CAPACITY + 1] = {0};

	setUpStreams();
	Output out;
	Input in(out);

	// Once output has failed, nothing more is scanned: what follows the
	// last read whose prompt got out whole goes back.
	Scan got;
	out.put(MENU);
	while (!out.failed() && (got = in.scan(choice)) != Scan::NoNumber) {
		if (got == Scan::OutOfRange) {
			// selects nothing
		} else if (choice == 1) {
			out.put(VALUE);
			if (in.scan(value) == Scan::Got && top < STACK_CAPACITY) {
				stack[top] = value;
				char *end = line(listing + listed[top], "Element ", top, ": ", value);
				listed[top + 1] = static_cast<std::size_t>(end - listing);
				++top;
			}
		} else if (choice == 0) {
			if (top > 0) {
				--top;
				value = stack[top];
				char text[64];
				char *end = line(text, "Element: ", top, " Value: ", value);
				out.put(text, static_cast<std::size_t>(end - text));
			}
		} else if (choice == 2) {
			out.put(listing, listed[top]);
		}
		out.put(MENU);
	}
	out.flush();
	giveBack(in.unread());
	return 0;
}
