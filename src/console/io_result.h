// The I/O result that every console step reports into, and the error that a failed check raises.
#pragma once

#include <cstdint>

// 0 while nothing has failed, otherwise the code of the last failing step. The program runs on
// one thread, so this one variable is that thread's result.
extern int InOutRes;

// Returns the I/O result and resets it to 0.
int IoResult();

// Raised by a failed check: the code, and where in the program's code the check stands.
class EInOutError {
 public:
  std::int32_t Code;
  std::uint32_t Position;
};

// Raises EInOutError with `code`; the error's position is the caller's.
[[noreturn]] void RaiseInOutError(int code);

// The check after a write statement and after the final wait.
inline void CheckIo() {
  if (InOutRes != 0) [[unlikely]] {
    RaiseInOutError(IoResult());
  }
}
