// The console text streams: raw standard input read by the token rules, buffered standard
// output, and the I/O result that every console step reports into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/os.h"

// The I/O result: 0 while nothing has failed, otherwise the code of the last failing step.
// The program runs on one thread, so this one variable is that thread's result.
extern int InOutRes;

// Start-up of the streams; nothing is read or written.
void ConsoleStartUp();

// Returns the I/O result and resets it to 0.
int IoResult();

// Raised by a failed check; carries the code and where the check stands in the program.
class EInOutError {
 public:
  std::int32_t Code;
  const void* Address;
};

// Raises EInOutError from the I/O result, which it resets; the error's address is the
// caller's. Called only with a nonzero I/O result.
[[noreturn]] void RaiseInOutError();

// The check after a write statement and after the final wait.
inline void CheckIo() {
  if (InOutRes != 0) [[unlikely]] {
    RaiseInOutError();
  }
}

// Reads one integer token. Returns false when there was no token: the input ended, or a
// read failed (then the I/O result holds its code); `value` is 0 then. A token that is not
// a valid integer sets the I/O result to 106.
bool ReadInteger(std::int32_t& value);

// Discards the rest of the current input line, up to and including its LF.
void DiscardLine();

// Write statements. On a console each one hands its bytes to the system when it ends.
void WriteText(std::u16string_view text);
void WriteTextLine(std::u16string_view text);
void WriteLineBreak();
void WriteCharInField(char16_t c, int width);

// Hands buffered output to the system.
void FlushOutput();

// Writes all of `bytes` to a handle, finishing short writes; returns 0 or the failing code.
int WriteAll(OsHandle handle, const char* bytes, std::size_t length);

// Closes input, then output; bytes still buffered are written, and a failure goes unreported.
void ConsoleClose();

namespace console_detail {

inline constexpr std::size_t OutputCapacity = 32 * 1024;

extern char OutputBuffer[OutputCapacity];
extern std::size_t OutputLength;
extern OsFileKind OutputKind;

}  // namespace console_detail

// Appends whole rows of cells to a buffered output, each cell right-aligned in a field `width`
// wide and each row followed by a line break, as one WriteCharInField statement per cell and a
// WriteLineBreak per row would; row r starts at cells + r * stride. It appends the rows, from
// the first, that fit in the buffer as it stands without filling it, up to the first row with
// a cell outside 7-bit ASCII, and returns how many; none unless output is buffered. Called with
// the I/O result at 0, as after a passed check: then those statements would have written
// nothing to the system and their checks would all have passed.
std::size_t WriteCellRowsBuffered(const char16_t* cells, std::size_t stride, int rows, int columns,
                                  int width);
