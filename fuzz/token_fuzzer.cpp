// Reads every token of 1 to 32 bytes (expected::TokenLimit) above 32 through the program's token
// reader, over the in-memory seam, and traps unless it gives the same validity, and for a valid
// token the same value, as a reading written here straight from the token rules. The input is the
// token; any other input is turned away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/input.h"
#include "expected_output.h"
#include "fake_os.h"
#include "fuzz_check.h"

namespace {

using fake_os::Os;
using fuzz_check::Require;

struct Reading {
  bool Valid = false;
  std::int32_t Value = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// The rules, digit by digit: at most one sign, then decimal digits with the magnitude at most
// 214748364 before each one and the signed value in range at the end; or a prefix ($, x, X,
// 0x, 0X) and hexadecimal digits with the value at most 0x0FFFFFFF before each one, taken as
// signed 32 bits and negated by a minus sign with no further test. A byte above 127 is no part
// of a number.
Reading ReadByTheRules(std::string_view token) {
  for (const char c : token) {
    if (static_cast<unsigned char>(c) > 127) {
      return {};
    }
  }
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < token.size() && (token[i] == '$' || token[i] == 'x' || token[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < token.size() && token[i] == '0' &&
             (token[i + 1] == 'x' || token[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i == token.size()) {
    return {};
  }
  std::uint32_t value = 0;
  for (; i < token.size(); ++i) {
    const int digit = HexDigit(token[i]);
    if (digit < 0 || (!hex && digit > 9)) {
      return {};
    }
    if (value > (hex ? 0x0FFFFFFFu : 214748364u)) {
      return {};
    }
    value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
  }
  if (hex) {
    const std::uint32_t bits = negative ? 0u - value : value;
    return {true, static_cast<std::int32_t>(bits)};
  }
  const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : value;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) {
    return {};
  }
  return {true, static_cast<std::int32_t>(signedValue)};
}

// The program's reading of the token followed by a line break, the input read `chunk` bytes at a
// time (0 for all at once). The token must be taken whole: a further read finds the end.
Reading ReadByTheProgram(std::string_view token, std::size_t chunk) {
  // Only what reading looks at is set afresh: a whole reset costs more than the reading.
  Os.Input.assign(token);
  Os.Input += '\n';
  Os.InputPos = 0;
  Os.Reads = 0;
  Os.ReadChunk = chunk;
  Os.Calls.clear();
  ConsoleStartUp();
  Reading reading;
  Require(ReadInteger(reading.Value));
  reading.Valid = IoResult().Code == 0;
  std::int32_t next = 0;
  Require(!ReadInteger(next) && IoResult().Code == 0);
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  if (token.empty() || token.size() > expected::TokenLimit) {
    return -1;
  }
  for (const char c : token) {
    if (static_cast<unsigned char>(c) <= 32) {
      return -1;
    }
  }
  const Reading expected = ReadByTheRules(token);
  for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}}) {
    const Reading read = ReadByTheProgram(token, chunk);
    Require(read.Valid == expected.Valid);
    Require(!expected.Valid || read.Value == expected.Value);
  }
  return 0;
}

// libFuzzer tries no input longer than a token: its option -max_len is the token reader's limit,
// put before the command line's options, so that one given there still wins. libFuzzer reads its
// options after this call.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::string maxLen = "-max_len=" + std::to_string(expected::TokenLimit);
  static std::vector<char*> arguments(*argv, *argv + *argc);
  arguments.insert(arguments.begin() + 1, maxLen.data());
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size()) - 1;
  *argv = arguments.data();
  return 0;
}
