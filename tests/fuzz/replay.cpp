// The fuzz target's inputs run once each, without libFuzzer: what a
// compiler without it (g++, for the coverage counts) runs of the kept
// corpus.  A difference from the model aborts, as under the fuzzer; an
// input that cannot be read, whole, fails the replay.

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

bool readWhole(const char *path, std::string &input)
{
	std::FILE *file = std::fopen(path, "rb");
	if (!file)
		return false;
	char buf[4096];
	std::size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
		input.append(buf, n);
	bool read = !std::ferror(file);
	std::fclose(file);
	return read;
}

} // namespace

int main(int argc, char **argv)
{
	int run = 0;
	for (int i = 1; i < argc; ++i) {
		std::string input;
		if (!readWhole(argv[i], input)) {
			std::fprintf(stderr, "lifomenu_replay: cannot read %s\n", argv[i]);
			return 1;
		}
		LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
		++run;
	}
	std::printf("lifomenu_replay: %d inputs run, each as the model has it\n", run);
	return 0;
}
