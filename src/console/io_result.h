// The I/O result that every console step reports into, and the error that a failed check raises.
#pragma once

#include <cstdint>

// What the failure report says of a failure: a message of its own, or "I/O error" and the code.
enum class IoMessage : std::uint8_t {
  Numbered,
  FileNotFound,
  TooManyOpenFiles,
  FileAccessDenied,
  ReadBeyondEndOfFile,
  DiskFull,
  InvalidNumericInput,
};

// A failure's code, and the message it is reported with. A system's code gets a message of its
// own only where the system's seam says that the code means it, so a report never names a
// different failure than the one that happened.
struct IoCode {
  std::int32_t Code = 0;
  IoMessage Message = IoMessage::Numbered;
};

// The program's own codes.
inline constexpr IoCode ReadBeyondEndOfFile{100, IoMessage::ReadBeyondEndOfFile};
inline constexpr IoCode FileNotOpen{105, IoMessage::Numbered};
inline constexpr IoCode InvalidNumericInput{106, IoMessage::InvalidNumericInput};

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

// Raises EInOutError for `failure`; the error's position is the caller's.
[[noreturn]] void RaiseInOutError(IoCode failure);

// The check after a write statement and after the final wait.
inline void CheckIo() {
  if (InOutRes.Code != 0) [[unlikely]] {
    RaiseInOutError(IoResult());
  }
}
