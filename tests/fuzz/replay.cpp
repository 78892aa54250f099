// The fuzz target's inputs run once each, without libFuzzer: what a
// compiler without it (g++, for the coverage counts) runs of the kept
// corpus.  A difference from the model aborts, as under the fuzzer.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv)
{
	for (int i = 1; i < argc; ++i) {
		std::ifstream file(argv[i], std::ios::binary);
		if (!file) {
			std::fprintf(stderr, "lifomenu_replay: cannot read %s\n", argv[i]);
			return 1;
		}
		std::string input{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
		LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
	}
	std::printf("lifomenu_replay: %d inputs, each as the model has it\n", argc - 1);
	return 0;
}
