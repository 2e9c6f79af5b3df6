// A main for a fuzz target without libFuzzer: feeds it each checked-in seed once, so that every
// seed, and each one that once found a fault, stays a test. Arguments are seed files or folders
// of them; a failed check traps, and the seed last named is the one that failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "fuzz_check.h"

int main(int argc, char* argv[]) {
  namespace fs = std::filesystem;
  std::vector<fs::path> seeds;
  for (int i = 1; i < argc; ++i) {
    const fs::path path = argv[i];
    if (fs::is_directory(path)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (entry.is_regular_file()) {
          seeds.push_back(entry.path());
        }
      }
    } else if (fs::is_regular_file(path)) {
      seeds.push_back(path);
    } else {
      std::cerr << path << " is no seed file or folder\n";
      return 2;
    }
  }
  if (seeds.empty()) {
    std::cerr << "no seeds\n";
    return 2;
  }
  std::sort(seeds.begin(), seeds.end());
  for (const fs::path& seed : seeds) {
    std::cout << seed.filename().string() << std::endl;  // flushed: a trap ends the process
    std::ifstream file(seed, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::cout << seeds.size() << " seeds passed\n";
  return 0;
}
