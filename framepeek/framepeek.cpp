// framepeek: where four locals of main lie in its stack frame, and how
// large each is.

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

// Addresses print as 16 lower-case hex digits on every platform; "%p" is
// "0x" and no zero-fill on some C libraries, upper case on others.  Not a
// pointer to const: that would tell GCC the unset objects are read.
uint64_t address(void *p)
{
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

int main()
{
	// Never given a value nor read: only their addresses and sizes count.
	// long double is 16 bytes with GCC on x86-64 but 8 with some Windows
	// compilers, so the 16-byte one is bytes aligned as a 16-byte scalar.
	char i;
	int32_t j;
	double sum;
	alignas(16) unsigned char iErr[16];
	static_assert(sizeof i == 1 && sizeof j == 4 && sizeof sum == 8 && sizeof iErr == 16,
	              "the report's sizes are 1, 4, 8 and 16");

	std::printf("Stack memory for main() ------------\n");
	std::printf("i: %016" PRIx64 " \n", address(&i));
	std::printf("sizeOf: %d\n", static_cast<int>(sizeof i));
	std::printf("j: %016" PRIx64 " \n", address(&j));
	std::printf("sizeOf: %d\n", static_cast<int>(sizeof j));
	std::printf("sum: %016" PRIx64 " \n", address(&sum));
	std::printf("sizeOf: %d\n", static_cast<int>(sizeof sum));
	std::printf("iErr: %016" PRIx64 " \n", address(&iErr));
	std::printf("sizeOf: %d\n", static_cast<int>(sizeof iErr));
	std::printf("------------------------------------\n");
	return 0;
}
