// A libFuzzer target: lifomenu's own code, its main compiled in as
// lifomenu_main, against the model.  The linker's --wrap puts the
// functions here in the place of read, write, lseek and poll: standard
// input is a seekable file held here, standard output a pipe that takes
// what it is given, and both cut and fail their calls where the input
// says.  Any other descriptor, and any call outside a run (libFuzzer reads
// its own files), goes to the system.
//
// An input is a header line, up to its first '\n', and the dialogue's
// input: all after that '\n' (nothing, if there is none).  The header is a
// run of directives, each a letter and an optional decimal number (0 if
// none); any other byte in it is skipped.
//   r<n>  read entry: the read returns at most n bytes (0: all it asks for)
//   i     read entry: the read fails with EINTR
//   a     read entry: the read fails with EAGAIN
//   w<n>  write entry: the write takes at most n bytes (0: all it is given)
//   I     write entry: the write fails with EINTR
//   A     write entry: the write fails with EAGAIN
//   p<n>  poll entry: 0 the stream is ready, 1 EINTR, 2 ENOMEM (the call fails)
//   e<n>  the n-th read call, from 1, fails with EIO: the program's end of input
//   f<n>  the n-th write call, from 1, fails with EPIPE
//   x<n>  the dialogue's input is n copies of the text (at most 96 KiB of them)
// Each kind of entry is taken in turn, over and over; a failure is taken
// only the first time through, so that every retried call ends.  Where
// there are no entries of a kind, calls of that kind succeed in full.
// Example: "r3w5f4\n1 12345\n2\n" gives the program 3 bytes a read, takes
// 5 bytes a write, and fails its 4th write.

#include "lifomenu_model.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int lifomenu_main();

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t n);
ssize_t __real_write(int fd, const void *buf, size_t n);
off_t __real_lseek(int fd, off_t offset, int whence);
int __real_poll(struct pollfd *fds, nfds_t nfds, int timeout);
}

namespace {

// Past 64 KiB, so that whole reads cut the input.
constexpr std::size_t MAX_INPUT = 96 * 1024;
// An input whose output might pass MAX_OUTPUT is skipped: it would only
// slow the fuzzer.  LISTING and OTHER bound the output of a full stack's
// listing and of any other choice, with its prompts.
constexpr std::size_t LISTING = 256 * 25, OTHER = 66;
constexpr std::size_t MAX_OUTPUT = 8u << 20;
constexpr std::size_t OUTPUT_BUFFER = 65536;

// How one call is answered: cut to at most `limit` bytes (0: uncut), or
// failed with `error`.
struct Entry {
	std::size_t limit = 0;
	int error = 0;
};

struct Schedule {
	std::vector<Entry> entries;
	std::size_t next = 0;

	Entry take()
	{
		if (entries.empty())
			return {};
		Entry e = entries[next % entries.size()];
		if (next++ >= entries.size())
			e.error = 0;
		return e;
	}
};

struct Read {
	std::size_t delivered, written;
};

struct Write {
	std::size_t start, size, delivered;
	bool afterEnd;
};

// One run of lifomenu_main: what it is given and what it did.
struct Run {
	bool active = false;
	std::string input;
	std::size_t offset = 0;
	std::string output;
	Schedule reads, writes, polls;
	std::size_t readCalls = 0, writeCalls = 0, failingRead = 0, failingWrite = 0;
	std::vector<Read> readLog;
	std::vector<Write> writeLog;
	bool ended = false, failed = false, sought = false;
	std::size_t endedAt = 0;
	bool pollingIn = false, pollingOut = false;
	std::string header;
};

Run run;

std::string shown(const std::string &s, std::size_t from, std::size_t count)
{
	std::string out = "\"";
	for (std::size_t i = from; i < s.size() && i < from + count; ++i) {
		auto c = static_cast<unsigned char>(s[i]);
		char hex[8];
		if (c == '\n') {
			out += "\\n";
		} else if (c == '\\' || c == '"') {
			out += '\\';
			out += static_cast<char>(c);
		} else if (c >= 0x20 && c < 0x7f) {
			out += static_cast<char>(c);
		} else {
			std::snprintf(hex, sizeof hex, "\\x%02x", c);
			out += hex;
		}
	}
	return out + (from + count < s.size() ? "\"..." : "\"");
}

[[noreturn]] void fault(const std::string &what)
{
	std::fprintf(stderr,
	             "\nlifomenu differs from the model: %s\n"
	             "  header: %s\n  input (%zu bytes): %s\n  output so far: %zu bytes\n",
	             what.c_str(), shown(run.header, 0, 200).c_str(), run.input.size(),
	             shown(run.input, 0, 300).c_str(), run.output.size());
	std::abort();
}

// Where got first differs from expected, and a few bytes of each from a
// little before.
std::string difference(const std::string &what, const std::string &expected, const std::string &got)
{
	auto at = std::mismatch(expected.begin(), expected.end(), got.begin(), got.end());
	auto i = static_cast<std::size_t>(at.first - expected.begin());
	std::size_t from = i > 20 ? i - 20 : 0;
	return what + " first differs at byte " + std::to_string(i) + " (of " +
	       std::to_string(expected.size()) + " expected, " + std::to_string(got.size()) +
	       " got), from byte " + std::to_string(from) + ":\n    expected " +
	       shown(expected, from, 60) + "\n    got      " + shown(got, from, 60);
}

std::size_t number(const std::uint8_t *&p, const std::uint8_t *end)
{
	std::size_t n = 0;
	for (; p < end && *p >= '0' && *p <= '9'; ++p)
		n = std::min<std::size_t>(n * 10 + (*p - '0'), 1000000000);
	return n;
}

void parse(const std::uint8_t *data, std::size_t size)
{
	const std::uint8_t *end = data + size, *eol = std::find(data, end, '\n');
	run.header.assign(data, eol);
	std::size_t copies = 1;
	for (const std::uint8_t *p = data; p < eol;) {
		char letter = static_cast<char>(*p++);
		std::size_t n = number(p, eol);
		switch (letter) {
		case 'r':
			run.reads.entries.push_back({n, 0});
			break;
		case 'i':
			run.reads.entries.push_back({0, EINTR});
			break;
		case 'a':
			run.reads.entries.push_back({0, EAGAIN});
			break;
		case 'w':
			run.writes.entries.push_back({n, 0});
			break;
		case 'I':
			run.writes.entries.push_back({0, EINTR});
			break;
		case 'A':
			run.writes.entries.push_back({0, EAGAIN});
			break;
		case 'p':
			run.polls.entries.push_back({0, n == 1 ? EINTR : n == 2 ? ENOMEM : 0});
			break;
		case 'e':
			run.failingRead = n;
			break;
		case 'f':
			run.failingWrite = n;
			break;
		case 'x':
			copies = std::max<std::size_t>(n, 1);
			break;
		default:
			break;
		}
	}
	std::string text(eol < end ? eol + 1 : end, end);
	if (text.empty())
		return;
	copies = std::clamp<std::size_t>(MAX_INPUT / text.size(), 1, copies);
	for (std::size_t i = 0; i < copies; ++i)
		run.input += text;
}

// Whether a write ends where the scan that reads next began: after the end
// of input each later scan still writes before it would read.
bool beforeRead(const model::Dialogue &d, const Write &w, std::size_t end)
{
	for (std::size_t k = model::readingScan(d, w.delivered); k < d.scans.size(); ++k) {
		if (d.scans[k].outBefore == end)
			return true;
		if (!w.afterEnd)
			return false;
	}
	return false;
}

// Output goes through a 64 KiB buffer, written out when full and before
// each read: each flush, the writes that end at one byte, ends a full
// buffer after the last, or before a read, or at the dialogue's end.
void checkFlushes(const model::Dialogue &d)
{
	std::size_t flushStart = 0, flushEnd = 0;
	for (const Write &w : run.writeLog) {
		std::size_t end = w.start + w.size;
		if (end != flushEnd) {
			flushStart = w.start;
			flushEnd = end;
		}
		if (end - flushStart > OUTPUT_BUFFER)
			fault("a write of more than a buffer: bytes " + std::to_string(flushStart) + " to " +
			      std::to_string(end));
		if (end - flushStart != OUTPUT_BUFFER && !beforeRead(d, w, end) && end != d.output.size())
			fault("a write that ends at output byte " + std::to_string(end) +
			      ", neither a full buffer nor before a read (input offset " +
			      std::to_string(w.delivered) + ") nor at the end");
	}
}

void check()
{
	model::Dialogue d =
	    model::run(run.input.substr(0, run.ended ? run.endedAt : std::string::npos), "\n");
	for (const Read &r : run.readLog) {
		std::size_t reader = model::readingScan(d, r.delivered);
		if (reader == d.scans.size())
			fault("a read at input offset " + std::to_string(r.delivered) +
			      ", which no number read looks at");
		if (r.written != d.scans[reader].outBefore)
			fault(difference(
			    "the output before the read at input offset " + std::to_string(r.delivered),
			    d.output.substr(0, d.scans[reader].outBefore), run.output.substr(0, r.written)));
	}
	if (!run.failed && run.output != d.output)
		fault(difference("the output", d.output, run.output));
	if (run.failed && d.output.compare(0, run.output.size(), run.output) != 0)
		fault(difference("the output before the failed write",
		                 d.output.substr(0, run.output.size()), run.output));
	checkFlushes(d);
	std::size_t rest = run.failed ? model::restAfterFailure(d, run.output.size()) : d.consumed;
	if (run.offset != rest)
		fault("the unread rest begins at input offset " + std::to_string(run.offset) + ", not at " +
		      std::to_string(rest) + (run.failed ? " (output failed)" : "") + ": rest " +
		      shown(run.input, run.offset, 40) + ", expected " + shown(run.input, rest, 40));
}

} // namespace

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n)
{
	if (!run.active || fd != 0)
		return __real_read(fd, buf, n);
	if (run.failed)
		fault("a read after output failed");
	if (run.ended)
		fault("a read after the end of input");
	if (run.sought)
		fault("a read after the unread rest was given back");
	run.readLog.push_back({run.offset, run.output.size()});
	run.pollingIn = false;
	if (++run.readCalls == run.failingRead) {
		run.ended = true;
		run.endedAt = run.offset;
		errno = EIO;
		return -1;
	}
	Entry e = run.reads.take();
	if (e.error != 0) {
		run.pollingIn = e.error == EAGAIN;
		errno = e.error;
		return -1;
	}
	std::size_t k = std::min(n, run.input.size() - run.offset);
	if (e.limit > 0)
		k = std::min(k, e.limit);
	if (k == 0) {
		run.ended = true;
		run.endedAt = run.offset;
		return 0;
	}
	std::memcpy(buf, run.input.data() + run.offset, k);
	run.offset += k;
	return static_cast<ssize_t>(k);
}

extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t n)
{
	if (!run.active || fd != 1)
		return __real_write(fd, buf, n);
	if (run.failed)
		fault("a write after output failed");
	Write w{run.output.size(), n, run.offset, run.ended};
	run.writeLog.push_back(w);
	run.pollingOut = false;
	if (run.output.size() + n > MAX_OUTPUT + OUTPUT_BUFFER)
		fault("more output than the dialogue can have");
	if (++run.writeCalls == run.failingWrite) {
		run.failed = true;
		errno = EPIPE;
		return -1;
	}
	Entry e = run.writes.take();
	if (e.error != 0) {
		run.pollingOut = e.error == EAGAIN;
		errno = e.error;
		return -1;
	}
	std::size_t k = e.limit > 0 ? std::min(n, e.limit) : n;
	run.output.append(static_cast<const char *>(buf), k);
	return static_cast<ssize_t>(k);
}

extern "C" off_t __wrap_lseek(int fd, off_t offset, int whence)
{
	if (!run.active || fd != 0)
		return __real_lseek(fd, offset, whence);
	auto base = static_cast<off_t>(whence == SEEK_SET   ? 0
	                               : whence == SEEK_CUR ? run.offset
	                                                    : run.input.size());
	if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) {
		errno = EINVAL;
		return -1;
	}
	run.offset = static_cast<std::size_t>(base + offset);
	run.sought = true;
	return base + offset;
}

// Only after a call that failed with EAGAIN: a failed poll fails that call.
extern "C" int __wrap_poll(struct pollfd *fds, nfds_t nfds, int timeout)
{
	if (!run.active || nfds != 1 || (fds[0].fd != 0 && fds[0].fd != 1))
		return __real_poll(fds, nfds, timeout);
	bool in = fds[0].fd == 0;
	if (!(in ? run.pollingIn : run.pollingOut))
		fault(std::string("a poll of standard ") + (in ? "input" : "output") +
		      " that no call failed with EAGAIN");
	Entry e = run.polls.take();
	if (e.error != 0) {
		if (e.error != EINTR && in) {
			run.ended = true;
			run.endedAt = run.offset;
		} else if (e.error != EINTR) {
			run.failed = true;
		}
		errno = e.error;
		return -1;
	}
	fds[0].revents = fds[0].events;
	return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
	run = Run();
	parse(data, size);
	std::size_t lists =
	    static_cast<std::size_t>(std::count(run.input.begin(), run.input.end(), '2'));
	if (run.input.size() * OTHER + lists * LISTING > MAX_OUTPUT)
		return -1;
	run.active = true;
	// Its 192 KiB of buffers sit on the main thread's stack, as in the
	// program: libFuzzer runs each input there.
	int status = lifomenu_main();
	run.active = false;
	if (status != 0)
		fault("exit status " + std::to_string(status));
	check();
	return 0;
}
