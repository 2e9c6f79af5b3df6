// The text of the failure report.
#include <algorithm>
#include <string_view>

#include "dialogue/dialogue.h"

namespace {

// Appends ASCII or UTF-16 text at `length`, dropping what does not fit in `capacity`.
template <typename Char>
void Append(char16_t* out, std::size_t capacity, std::size_t& length,
            std::basic_string_view<Char> text) {
  const std::size_t take = std::min(text.size(), capacity - length);
  std::copy_n(text.begin(), take, out + length);
  length += take;
}

std::string_view KnownMessage(std::int32_t code) {
  switch (code) {
    case 2:
      return "File not found";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return {};
  }
}

// `value` in decimal, with a minus sign when negative.
std::string_view Decimal(std::int32_t value, char (&digits)[12]) {
  auto magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) {
    magnitude = 0u - magnitude;
  }
  char* p = std::end(digits);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--p = '-';
  }
  return {p, static_cast<std::size_t>(std::end(digits) - p)};
}

}  // namespace

std::size_t IoErrorMessage(std::int32_t code, char16_t* out, std::size_t capacity) {
  std::size_t length = 0;
  if (const std::string_view known = KnownMessage(code); !known.empty()) {
    Append(out, capacity, length, known);
  } else {
    char digits[12];
    Append(out, capacity, length, std::string_view("I/O error "));
    Append(out, capacity, length, Decimal(code, digits));
  }
  return length;
}

std::size_t ComposeFailureReport(const EInOutError& error, char16_t* out, std::size_t capacity) {
  std::size_t length = 0;
  Append(out, capacity, length, std::string_view("Exception EInOutError in module "));
  char16_t name[260];
  Append(out, capacity, length, std::u16string_view(name, OsModuleFileName(name, std::size(name))));
  Append(out, capacity, length, std::string_view(" at "));
  const auto offset = static_cast<std::uint32_t>(OsCodeOffset(error.Address));
  char hex[8];
  for (int i = 0; i < 8; ++i) {
    hex[i] = "0123456789ABCDEF"[(offset >> (28 - 4 * i)) & 0xF];
  }
  Append(out, capacity, length, std::string_view(hex, 8));
  Append(out, capacity, length, std::string_view(".\r\n"));
  char16_t message[40];
  const std::u16string_view text(message, IoErrorMessage(error.Code, message, std::size(message)));
  Append(out, capacity, length, text);
  if (!text.empty() && text.back() != u'.') {
    Append(out, capacity, length, std::string_view("."));
  }
  Append(out, capacity, length, std::string_view("\r\n"));
  return length;
}
