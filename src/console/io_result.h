// The I/O result that every console step reports into, and the error that a failed check raises.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "console/io_messages.h"

// What the failure report says of a failure: a message of its own, or "I/O error" and the code.
enum class IoMessage : std::uint8_t {
#define STARMATRIX_IO_MESSAGE_NAME(message, text, own, posix, windows) message,
  STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_NAME)
#undef STARMATRIX_IO_MESSAGE_NAME
};

// Every message, in the table's order.
inline constexpr IoMessage IoMessages[] = {
#define STARMATRIX_IO_MESSAGE_ENUMERATOR(message, text, own, posix, windows) IoMessage::message,
    STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_ENUMERATOR)
#undef STARMATRIX_IO_MESSAGE_ENUMERATOR
};
inline constexpr std::size_t IoMessageCount = std::size(IoMessages);

// A failure's code, and the message it is reported with. A system's code gets a message of its
// own only where the table of messages says that the code means it on that system, so a report
// never names a different failure than the one that happened.
struct IoCode {
  std::int32_t Code = 0;
  IoMessage Message = IoMessage::Numbered;
};

// The program's own code that carries `message`, as the table of messages gives it.
constexpr IoCode OwnCode(IoMessage message) {
  constexpr std::int32_t Codes[] = {
#define STARMATRIX_IO_MESSAGE_OWN(message, text, own, posix, windows) own,
      STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_OWN)
#undef STARMATRIX_IO_MESSAGE_OWN
  };
  return {Codes[static_cast<std::size_t>(message)], message};
}

// The failure of the system's `code`, with the message that `codes` gives it: the system's column
// of the table of messages, each message's code in the table's order, 0 where it has none.
constexpr IoCode SystemFailure(const std::int32_t (&codes)[IoMessageCount], std::int32_t code) {
  const std::int32_t* const row =
      code == 0 ? std::end(codes) : std::find(std::begin(codes), std::end(codes), code);
  return {code, row == std::end(codes) ? IoMessage::Numbered : IoMessages[row - std::begin(codes)]};
}

// Whether each code in a system's column of the table stands for one message only.
constexpr bool EachCodeOnce(const std::int32_t (&codes)[IoMessageCount]) {
  return std::all_of(std::begin(codes), std::end(codes), [&codes](std::int32_t code) {
    return code == 0 || std::count(std::begin(codes), std::end(codes), code) == 1;
  });
}

// The program's own codes that it raises.
inline constexpr IoCode ReadBeyondEndOfFile = OwnCode(IoMessage::ReadBeyondEndOfFile);
inline constexpr IoCode FileNotOpen = OwnCode(IoMessage::Numbered);
inline constexpr IoCode InvalidNumericInput = OwnCode(IoMessage::InvalidNumericInput);

// Code 0 while nothing has failed, otherwise the last failing step's. The program runs on one
// thread, so this one variable is that thread's result.
extern IoCode InOutRes;

// Returns the I/O result and resets it to code 0.
IoCode IoResult();

// Raised by a failed check: the failure, and where in the program's code the check stands.
class EInOutError {
 public:
  IoCode Failure;
  std::uint32_t Position;
};

// Raises EInOutError for `failure`; the error's position is the caller's, which the system tells
// (console.cpp).
[[noreturn]] void RaiseInOutError(IoCode failure);

// The check after a write statement and after the final wait.
inline void CheckIo() {
  if (InOutRes.Code != 0) [[unlikely]] {
    RaiseInOutError(IoResult());
  }
}
