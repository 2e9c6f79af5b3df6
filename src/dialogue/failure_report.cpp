// The text of the failure report.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "console/io_messages.h"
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

// Each message's own text, in the table's order; empty for a numbered one.
constexpr std::string_view OwnTexts[] = {
#define STARMATRIX_IO_MESSAGE_TEXT(message, text, own, posix, windows) text,
    STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_TEXT)
#undef STARMATRIX_IO_MESSAGE_TEXT
};

// The report ends the message with a full stop of its own, so no message may end with one; a
// numbered message ends with a digit.
constexpr bool NoneEndsWithAFullStop() {
  return std::none_of(std::begin(OwnTexts), std::end(OwnTexts),
                      [](std::string_view text) { return text.ends_with('.'); });
}
static_assert(NoneEndsWithAFullStop(), "a message that ends with a full stop");

// The message's own text; empty for a numbered one. Every message is an enumerator of the table.
std::string_view OwnMessage(IoMessage message) {
  return OwnTexts[static_cast<std::size_t>(message)];
}

// The position as exactly eight upper-case hexadecimal digits, the last one first.
std::string_view PositionDigits(std::uint32_t position, char (&digits)[8]) {
  for (std::size_t i = std::size(digits); i-- > 0; position >>= 4) {
    digits[i] = "0123456789ABCDEF"[position & 0xFu];
  }
  return {digits, std::size(digits)};
}

}  // namespace

std::size_t IoErrorMessage(IoCode failure, char16_t* out, std::size_t capacity) {
  std::size_t length = 0;
  if (const std::string_view own = OwnMessage(failure.Message); !own.empty()) {
    Append(out, capacity, length, own);
  } else {
    char digits[11];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), failure.Code);
    Append(out, capacity, length, std::string_view("I/O error "));
    Append(out, capacity, length, std::string_view(digits, end));
  }
  return length;
}

std::size_t ComposeFailureReport(const EInOutError& error, char16_t* out, std::size_t capacity) {
  std::size_t length = 0;
  Append(out, capacity, length, std::string_view("Exception EInOutError in module "));
  char16_t name[260];
  Append(out, capacity, length, std::u16string_view(name, ProgramFileName(name, std::size(name))));
  Append(out, capacity, length, std::string_view(" at "));
  char digits[8];
  Append(out, capacity, length, PositionDigits(error.Position, digits));
  Append(out, capacity, length, std::string_view(".\r\n"));
  char16_t message[40];
  const std::u16string_view text(message,
                                 IoErrorMessage(error.Failure, message, std::size(message)));
  Append(out, capacity, length, text);
  Append(out, capacity, length, std::string_view(".\r\n"));
  return length;
}
