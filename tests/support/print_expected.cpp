// Prints the bytes that the program prints for a size and then an empty line, from the tests'
// home of the answers (expected_output.h), for the checks that compare a program's output outside
// the tests: the packages' and the benchmark's.
//   starmatrix_expected SIZE      (SIZE an odd number from 1 to the largest size)
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "expected_output.h"

int main(int argc, char* argv[]) {
  int size = 0;
  const std::string_view argument = argc == 2 ? argv[1] : "";
  const auto [end, error] =
      std::from_chars(argument.data(), argument.data() + argument.size(), size);
  if (argument.empty() || error != std::errc() || end != argument.data() + argument.size() ||
      size < 1 || size > expected::SizeLimit || size % 2 == 0) {
    std::fputs("usage: starmatrix_expected SIZE (an odd number from 1 to the largest size)\n",
               stderr);
    return 2;
  }
  const std::string bytes = Prompt + Star(size);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}
