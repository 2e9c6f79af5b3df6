// Standard input through a buffer refilled by one read at a time, with one byte of look-ahead.
#include "console/input.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/io_result.h"
#include "console/os.h"

namespace {

constexpr int EndOfInput = -1;
constexpr int CtrlZ = 26;
constexpr std::size_t InputCapacity = 4096;

// Set by InputStartUp before anything is read.
OsHandle InputHandle;
char InputBuffer[InputCapacity];
std::size_t InputPos;
std::size_t InputEnd;
bool InputEnded;

// Refills the empty buffer with one read. A read of no bytes is remembered as the end; a failed
// read stores its code and leaves the buffer empty, so that the next step reads again.
int RefillInput() {
  if (InputEnded) {
    return EndOfInput;
  }
  std::size_t count = 0;
  if (const IoCode failure = OsRead(InputHandle, InputBuffer, InputCapacity, &count);
      failure.Code != 0) {
    InOutRes = failure;
    return EndOfInput;
  }
  if (count == 0) {
    InputEnded = true;
    return EndOfInput;
  }
  InputPos = 0;
  InputEnd = count;
  return static_cast<unsigned char>(InputBuffer[0]);
}

// The next byte, not consumed; Ctrl+Z reads as the end and stays unread.
int PeekByte() {
  const int b =
      InputPos < InputEnd ? static_cast<unsigned char>(InputBuffer[InputPos]) : RefillInput();
  return b == CtrlZ ? EndOfInput : b;
}

// Converts a whole token: one optional sign, then decimal digits or a hexadecimal prefix ($, x,
// X, 0x, 0X) and hexadecimal digits. False when any part of it is not an integer.
bool ParseInteger(std::string_view token, std::int32_t& value) {
  // No byte above 127 becomes a digit, sign or prefix in any ANSI code page, and none is one here.
  const bool negative = token.starts_with('-');
  if (negative || token.starts_with('+')) {
    token.remove_prefix(1);
  }
  int base = 10;
  if (token.starts_with('$') || token.starts_with('x') || token.starts_with('X')) {
    base = 16;
    token.remove_prefix(1);
  } else if (token.starts_with("0x") || token.starts_with("0X")) {
    base = 16;
    token.remove_prefix(2);
  }
  // An unsigned conversion takes no sign, so a second one makes the token invalid.
  std::uint32_t magnitude;  // set by from_chars whenever it is read
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, magnitude, base);
  if (error != std::errc{} || stop != end) {
    return false;
  }
  // A hexadecimal value is any 32 bits, taken as signed and negated with no range test.
  if (base == 10 && magnitude > (negative ? 2147483648u : 2147483647u)) {
    return false;
  }
  value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

}  // namespace

void InputStartUp() {
  InputHandle = OsGetStdHandle(OsStdInput);
  InputPos = InputEnd = 0;
  InputEnded = false;
}

bool ReadInteger(std::int32_t& value) {
  int b = PeekByte();
  while (b != EndOfInput && b <= ' ') {
    ++InputPos;
    b = PeekByte();
  }
  value = 0;
  if (b == EndOfInput) {
    return false;
  }
  char token[TokenLimit];
  std::size_t length = 0;
  while (b > ' ') {
    token[length++] = static_cast<char>(b);
    ++InputPos;
    if (length == TokenLimit) {
      break;  // the byte after a full token is left for the line discard, not even looked at
    }
    b = PeekByte();
  }
  if (!ParseInteger(std::string_view(token, length), value)) {
    InOutRes = InvalidNumericInput;
  }
  return true;
}

void DiscardLine() {
  // A CR counts only before an LF, so the line ends at the first LF whatever precedes it.
  for (int b = PeekByte(); b != EndOfInput; b = PeekByte()) {
    const char* start = InputBuffer + InputPos;
    const char* stop = InputBuffer + InputEnd;
    const auto* lf =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
    const auto* ctrlZ = static_cast<const char*>(
        std::memchr(start, CtrlZ, static_cast<std::size_t>((lf != nullptr ? lf : stop) - start)));
    if (ctrlZ != nullptr) {
      InputPos = static_cast<std::size_t>(ctrlZ - InputBuffer);
      return;
    }
    if (lf != nullptr) {
      InputPos = static_cast<std::size_t>(lf - InputBuffer) + 1;
      return;
    }
    InputPos = InputEnd;
  }
}
