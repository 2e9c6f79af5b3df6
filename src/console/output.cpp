// Standard output through one buffer, handed to the system at the end of every statement on a
// console, and when full or flushed otherwise.
#include "console/output.h"

#include <algorithm>
#include <cstring>

#include "console/io_result.h"
#include "console/os.h"

namespace {

// Set by OutputStartUp before anything is written.
OsHandle OutputHandle;
OsFileKind OutputKind = OsKindUnusable;
char OutputBuffer[OutputCapacity];
std::size_t OutputLength;

// Writes all of `bytes`, finishing short writes; returns code 0 or the failing write's.
IoCode WriteAll(OsHandle handle, const char* bytes, std::size_t length) {
  while (length > 0) {
    std::size_t count = 0;
    if (const IoCode failure = OsWrite(handle, bytes, length, &count); failure.Code != 0) {
      return failure;
    }
    bytes += count;
    length -= count;
  }
  return {};
}

// Hands every buffered byte to the system. On failure the bytes are dropped and the I/O result
// takes the system's code.
bool FlushBuffer() {
  const std::size_t length = OutputLength;
  OutputLength = 0;
  if (const IoCode failure = WriteAll(OutputHandle, OutputBuffer, length); failure.Code != 0) {
    InOutRes = failure;
    return false;
  }
  return true;
}

// Appends bytes, writing the buffer out whenever it fills. A failed write drops the rest of the
// statement: false is returned.
bool Append(const char* bytes, std::size_t length) {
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

// Appends text in the ANSI code page; ASCII is its own conversion.
bool AppendChars(std::u16string_view text) {
  char bytes[256];
  while (!text.empty()) {
    // At most four bytes per unit in any code page we meet.
    const auto chunk = text.substr(0, sizeof bytes / 4);
    std::size_t length = chunk.size();
    if (std::all_of(chunk.begin(), chunk.end(), [](char16_t c) { return c < 0x80; })) {
      std::copy(chunk.begin(), chunk.end(), bytes);
    } else {
      length = OsWideToBytes(OsAnsiCodePage, chunk.data(), chunk.size(), bytes, sizeof bytes);
    }
    if (!Append(bytes, length)) {
      return false;
    }
    text.remove_prefix(chunk.size());
  }
  return true;
}

// A statement starts here: false, with 105 stored, when standard output is unusable.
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

// The general form of a field statement, for every case that the direct one below leaves.
[[gnu::noinline]] void WriteCharInFieldStatement(char16_t c, int width) {
  if (!BeginStatement()) {
    return;
  }
  // The blanks are fixed by the width alone, whatever number of bytes the character becomes.
  for (int i = 1; i < width; ++i) {
    if (!Append(" ", 1)) {
      return;
    }
  }
  if (AppendChars(std::u16string_view(&c, 1))) {
    EndStatement();
  }
}

}  // namespace

void OutputStartUp() {
  OutputHandle = OsGetStdHandle(OsStdOutput);
  OutputKind = OsGetFileKind(OutputHandle);
  OutputLength = 0;
}

void WriteText(std::u16string_view text) {
  if (BeginStatement() && AppendChars(text)) {
    EndStatement();
  }
}

void WriteTextLine(std::u16string_view text, std::string_view lineBreak) {
  if (BeginStatement() && AppendChars(text) && Append(lineBreak.data(), lineBreak.size())) {
    EndStatement();
  }
}

void WriteLineBreak() {
  if (BeginStatement() && Append("\r\n", 2)) {
    EndStatement();
  }
}

void WriteCharInField(char16_t c, int width) {
  // The printout's every cell: an ASCII character into a buffer with room to spare goes straight
  // in. A cell that would fill the buffer takes the general form, which writes the buffer out.
  // The general form alone, three calls a cell, would multiply the whole run's instructions
  // several times over, past tools/quality/bench.sh's targets.
  if (OutputKind == OsKindBuffered && c < 0x80 && width >= 1 &&
      static_cast<std::size_t>(width) < OutputCapacity - OutputLength) {
    char* field = OutputBuffer + OutputLength;
    OutputLength += static_cast<std::size_t>(width);
    std::fill_n(field, width - 1, ' ');
    field[width - 1] = static_cast<char>(c);
    return;
  }
  WriteCharInFieldStatement(c, width);
}

void FlushOutput() {
  if (OutputKind != OsKindUnusable) {
    FlushBuffer();
  }
}

void WriteErrorReport(std::u16string_view report) {
  char bytes[2048];
  const std::size_t length =
      OsWideToBytes(OsOemCodePage, report.data(), report.size(), bytes, sizeof bytes);
  const OsHandle handle = OsGetStdHandle(OsStdError);
  WriteAll(handle, bytes, length);
  WriteAll(handle, "\r\n", 2);
}
