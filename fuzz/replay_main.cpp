// Runs a fuzz target over the files of the folders (or files) it is given, once
// each, without libFuzzer: the committed corpora, crash regressions included,
// replayed among the ordinary tests by the ordinary compiler.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run_one(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    run_one(entry.path());
                    ++count;
                }
            }
        } else {
            run_one(path);
            ++count;
        }
    }
    if (count == 0) {
        std::cerr << "no inputs to replay" << std::endl;
        return 1;
    }
    std::cout << count << " inputs replayed" << std::endl;
    return 0;
}
