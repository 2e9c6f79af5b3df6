// The console text streams over the OS seam.
#include "console/console.h"

#include "console/fields_avx2.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int InOutRes = 0;

namespace console_detail {

char OutputBuffer[OutputCapacity];
std::size_t OutputLength = 0;
OsFileKind OutputKind = OsKindUnusable;

}  // namespace console_detail

using namespace console_detail;

namespace {

constexpr int EndOfInput = -1;
constexpr int CtrlZ = 26;
constexpr std::size_t TokenLimit = 32;
constexpr int InvalidNumericInput = 106;
constexpr int FileNotOpen = 105;

constexpr std::size_t InputCapacity = 4096;

OsHandle InputHandle = 0;
OsHandle OutputHandle = 0;
char InputBuffer[InputCapacity];
std::size_t InputPos = 0;
std::size_t InputEnd = 0;
bool InputEnded = false;

// Refills the empty input buffer with one read. A read of no bytes is remembered as the end;
// a failed read stores its code and leaves the buffer empty, so the next step reads again.
int RefillInput() {
  if (InputEnded) {
    return EndOfInput;
  }
  std::size_t count = 0;
  if (const int code = OsRead(InputHandle, InputBuffer, InputCapacity, &count); code != 0) {
    InOutRes = code;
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

// The next input byte, not consumed; Ctrl+Z reads as the end and stays unread.
int PeekByte() {
  const int b =
      InputPos < InputEnd ? static_cast<unsigned char>(InputBuffer[InputPos]) : RefillInput();
  return b == CtrlZ ? EndOfInput : b;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  return -1;
}

// Converts a whole token; false when any part of it is not an integer.
bool ParseInteger(std::u16string_view s, std::int32_t& value) {
  std::size_t pos = 0;
  const bool negative = !s.empty() && s[0] == u'-';
  if (!s.empty() && (s[0] == u'-' || s[0] == u'+')) {
    ++pos;
  }
  bool hex = false;
  if (pos < s.size() && (s[pos] == u'$' || s[pos] == u'x' || s[pos] == u'X')) {
    hex = true;
    ++pos;
  } else if (pos + 1 < s.size() && s[pos] == u'0' && (s[pos + 1] == u'x' || s[pos + 1] == u'X')) {
    hex = true;
    pos += 2;
  }
  if (pos == s.size()) {
    return false;
  }
  std::uint32_t magnitude = 0;
  for (; pos < s.size(); ++pos) {
    const int digit =
        hex ? HexDigit(s[pos]) : (s[pos] >= u'0' && s[pos] <= u'9' ? s[pos] - u'0' : -1);
    if (digit < 0 || magnitude > (hex ? 0x0FFFFFFFu : 214748364u)) {
      return false;
    }
    magnitude = magnitude * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
  }
  if (!hex && magnitude > (negative ? 2147483648u : 2147483647u)) {
    return false;
  }
  // A hexadecimal value is taken as signed 32 bits, then negated with no range test.
  value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

// Bytes above 127 are converted from the ANSI code page; ASCII is its own conversion.
bool ConvertAndParse(const char* token, std::size_t length, std::int32_t& value) {
  char16_t wide[TokenLimit];
  std::size_t wideLength = 0;
  if (std::all_of(token, token + length,
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::copy(token, token + length, wide);
    wideLength = length;
  } else {
    wideLength = OsAnsiToWide(token, length, wide, TokenLimit);
  }
  return ParseInteger(std::u16string_view(wide, wideLength), value);
}

// Hands every buffered byte to the system, finishing short writes. On failure the buffer is
// dropped and the I/O result takes the system's code.
bool FlushBuffer() {
  const std::size_t length = OutputLength;
  OutputLength = 0;
  if (const int code = WriteAll(OutputHandle, OutputBuffer, length); code != 0) {
    InOutRes = code;
    return false;
  }
  return true;
}

// Appends bytes, writing the buffer out whenever it fills. A failed write drops the rest of
// the statement: false is returned.
bool AppendFilling(const char* bytes, std::size_t length) {
  while (length > 0) {
    const std::size_t take = std::min(length, OutputCapacity - OutputLength);
    std::memcpy(OutputBuffer + OutputLength, bytes, take);
    OutputLength += take;
    bytes += take;
    length -= take;
    if (OutputLength == OutputCapacity && !FlushBuffer()) {
      return false;
    }
  }
  return true;
}

// The same, inlined for the common case of bytes that leave the buffer short of full.
inline bool Append(const char* bytes, std::size_t length) {
  if (length < OutputCapacity - OutputLength) {
    std::memcpy(OutputBuffer + OutputLength, bytes, length);
    OutputLength += length;
    return true;
  }
  return AppendFilling(bytes, length);
}

bool AppendChars(std::u16string_view text) {
  char bytes[256];
  while (!text.empty()) {
    // At most four bytes per unit in any code page we meet.
    const std::size_t units = std::min(text.size(), sizeof bytes / 4);
    const auto chunk = text.substr(0, units);
    std::size_t length = 0;
    if (std::all_of(chunk.begin(), chunk.end(), [](char16_t c) { return c < 0x80; })) {
      std::copy(chunk.begin(), chunk.end(), bytes);
      length = units;
    } else {
      length = OsWideToBytes(OsAnsiCodePage, chunk.data(), units, bytes, sizeof bytes);
    }
    if (!Append(bytes, length)) {
      return false;
    }
    text.remove_prefix(units);
  }
  return true;
}

// A write statement starts here: false, with 105 stored, when standard output is unusable.
bool BeginStatement() {
  if (OutputKind == OsKindUnusable) {
    InOutRes = FileNotOpen;
    return false;
  }
  return true;
}

void EndStatement() {
  if (OutputKind == OsKindConsole) {
    FlushBuffer();
  }
}

// The first cell from `j` on that is not a blank, or `n` when there is none.
std::size_t NextNonBlank(const char16_t* cells, std::size_t j, std::size_t n) {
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

// One row of WriteFieldRows: a fill writes every blank cell; only the others are visited.
bool WriteFields(const char16_t* cells, std::size_t n, std::size_t w, char* out) {
  std::memset(out, ' ', w * n);
  for (std::size_t j = NextNonBlank(cells, 0, n); j < n; j = NextNonBlank(cells, j + 1, n)) {
    if (cells[j] >= 0x80) {
      return false;
    }
    out[w * j + w - 1] = static_cast<char>(cells[j]);
  }
  return true;
}

// Writes `rows` rows of `n` cells to `out`, each cell right-aligned in a field `w` wide and each
// row followed by CR LF; row r starts at cells + r * stride. At the first row holding a cell
// outside 7-bit ASCII it stops, possibly having written some of that row's bytes, and returns
// the number of rows before it.
std::size_t WriteFieldRows(const char16_t* cells, std::size_t stride, std::size_t rows,
                           std::size_t n, std::size_t w, char* out) {
#if STARMATRIX_WIDE_VECTORS
  if (w == 3 && n >= 32 && WideVectorsAvailable) {
    return ExpandRowsToThreeByteFields(cells, stride, rows, n, out);
  }
#endif
  for (std::size_t r = 0; r < rows; ++r, cells += stride, out += w * n + 2) {
    if (!WriteFields(cells, n, w, out)) {
      return r;
    }
    std::memcpy(out + w * n, "\r\n", 2);
  }
  return rows;
}

}  // namespace

std::size_t WriteCellRowsBuffered(const char16_t* cells, std::size_t stride, int rows, int columns,
                                  int width) {
  if (OutputKind != OsKindBuffered || rows <= 0 || columns < 0 || width < 1) {
    return 0;
  }
  const auto n = static_cast<std::size_t>(columns);
  const auto w = static_cast<std::size_t>(width);
  // A statement that filled the buffer would write it out there and then, so the rows taken
  // leave at least one byte free. Bytes past OutputLength are not output yet, so a row refused
  // part way leaves nothing behind.
  const std::size_t rowBytes = w * n + 2;
  const std::size_t space = OutputCapacity - OutputLength;
  const std::size_t room = space > 0 ? (space - 1) / rowBytes : 0;
  const std::size_t written =
      WriteFieldRows(cells, stride, std::min(room, static_cast<std::size_t>(rows)), n, w,
                     OutputBuffer + OutputLength);
  OutputLength += written * rowBytes;
  return written;
}

void ConsoleStartUp() {
  OsStartUp();
  InOutRes = 0;
  InputHandle = OsGetStdHandle(OsStdInput);
  InputPos = InputEnd = 0;
  InputEnded = false;
  OutputHandle = OsGetStdHandle(OsStdOutput);
  OutputKind = OsGetFileKind(OutputHandle);
  OutputLength = 0;
}

int IoResult() {
  const int code = InOutRes;
  InOutRes = 0;
  return code;
}

[[gnu::noinline]] void RaiseInOutError() {
  const void* address = __builtin_return_address(0);
  throw EInOutError{IoResult(), address};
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
  if (!ConvertAndParse(token, length, value)) {
    value = 0;
    InOutRes = InvalidNumericInput;
  }
  return true;
}

void DiscardLine() {
  // A CR counts only before an LF, so the line ends at the first LF whatever precedes it.
  for (int b = PeekByte(); b != EndOfInput; b = PeekByte()) {
    const char* start = InputBuffer + InputPos;
    const char* stop = InputBuffer + InputEnd;
    const char* lf =
        static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(stop - start)));
    const char* eof = static_cast<const char*>(
        std::memchr(start, CtrlZ, static_cast<std::size_t>((lf ? lf : stop) - start)));
    if (eof != nullptr) {
      InputPos = static_cast<std::size_t>(eof - InputBuffer);
      return;
    }
    if (lf != nullptr) {
      InputPos = static_cast<std::size_t>(lf - InputBuffer) + 1;
      return;
    }
    InputPos = InputEnd;
  }
}

void WriteText(std::u16string_view text) {
  if (BeginStatement() && AppendChars(text)) {
    EndStatement();
  }
}

void WriteTextLine(std::u16string_view text) {
  if (BeginStatement() && AppendChars(text) && Append("\r\n", 2)) {
    EndStatement();
  }
}

void WriteLineBreak() {
  if (BeginStatement() && Append("\r\n", 2)) {
    EndStatement();
  }
}

void WriteCharInField(char16_t c, int width) {
  if (!BeginStatement()) {
    return;
  }
  // The blanks are fixed by the width alone, whatever number of bytes the character takes.
  for (int i = 1; i < width; ++i) {
    if (!Append(" ", 1)) {
      return;
    }
  }
  if (AppendChars(std::u16string_view(&c, 1))) {
    EndStatement();
  }
}

int WriteAll(OsHandle handle, const char* bytes, std::size_t length) {
  while (length > 0) {
    std::size_t count = 0;
    if (const int code = OsWrite(handle, bytes, length, &count); code != 0) {
      return code;
    }
    bytes += count;
    length -= count;
  }
  return 0;
}

void FlushOutput() {
  if (OutputKind != OsKindUnusable) {
    FlushBuffer();
  }
}

void ConsoleClose() {
  InputPos = InputEnd = 0;
  InputEnded = true;
  FlushOutput();
  OutputKind = OsKindUnusable;
}
