// The console text streams: raw standard input read by the token rules, buffered standard
// output, and the I/O result that every console step reports into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first cell from `j` on that is not a blank, or `n` when there is none.
inline std::size_t NextNonBlank(const char16_t* cells, std::size_t j, std::size_t n) {
#if defined(__SSE2__)
  // Eight cells at a time: most of a row is blanks.
  const __m128i blanks = _mm_set1_epi16(u' ');
  for (; n - j >= 8; j += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + j));
    const auto others =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, blanks))) ^ 0xFFFFu;
    if (others != 0) {
      return j + static_cast<std::size_t>(__builtin_ctz(others)) / 2;
    }
  }
#endif
  while (j < n && cells[j] == u' ') {
    ++j;
  }
  return j;
}

}  // namespace console_detail

// Appends a run of cells to a buffered output, each right-aligned in a field `width` wide, as
// one WriteCharInField statement per cell would. Returns false, having appended nothing, unless
// output is buffered, every cell is 7-bit ASCII and the run fits in the buffer as it stands;
// then appending cannot fail and the checks after those statements would all pass.
inline bool TryWriteCellsBuffered(const char16_t* cells, int count, int width) {
  using namespace console_detail;
  if (OutputKind != OsKindBuffered || count < 0 || width < 1) {
    return false;
  }
  const auto n = static_cast<std::size_t>(count);
  const auto w = static_cast<std::size_t>(width);
  if (OutputCapacity - OutputLength < w * n) {
    return false;
  }
  // Bytes past OutputLength are not output yet, so a refusal part way leaves nothing behind.
  // The fill writes every blank cell; only the others are visited.
  char* out = OutputBuffer + OutputLength;
  std::memset(out, ' ', w * n);
  for (std::size_t j = NextNonBlank(cells, 0, n); j < n; j = NextNonBlank(cells, j + 1, n)) {
    if (cells[j] >= 0x80) {
      return false;
    }
    out[w * j + w - 1] = static_cast<char>(cells[j]);
  }
  OutputLength += w * n;
  return true;
}
