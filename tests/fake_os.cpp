// The in-memory OS seam that the unit tests link in place of the platform's.
#include "fake_os.h"

#include <algorithm>
#include <cstring>

#include "dialogue/dialogue.h"

namespace fake_os {

// The single state behind the seam: tests script it before a run, the Os functions below read and
// advance it, and tests inspect it afterwards.
State Os;

void Reset() {
  Os = State{};
}

std::string Output() {
  std::string all;
  for (const std::string& w : Os.Writes) {
    all += w;
  }
  return all;
}

// The status travels as the Exit that OsExitProcess throws. A Runaway is not caught here, so it
// reaches the test.
int RunProgramInProcess() {
  try {
    RunProgram();
  } catch (const Exit& exit) {
    return exit.Status;
  }
}

}  // namespace fake_os

using fake_os::Os;

namespace {

// The codes mean here what they mean on the program's home platform.
IoCode Failure(int code) {
  // Codes without a text of their own stay Numbered, so 28 is reported by its number.
  switch (code) {
    case 2:
      return {code, IoMessage::FileNotFound};
    case 4:
      return {code, IoMessage::TooManyOpenFiles};
    case 5:
      return {code, IoMessage::FileAccessDenied};
    default:
      return {code, IoMessage::Numbered};
  }
}

}  // namespace

void OsStartUp() {}

OsHandle OsGetStdHandle(OsStdStream stream) {
  return stream;
}

OsFileKind OsGetFileKind(OsHandle handle) {
  return handle == OsStdOutput ? Os.OutputKind : OsKindConsole;
}

IoCode OsRead(OsHandle, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  // The count goes up even when there is no limit, because FailReadAt is matched against it. With
  // a limit of 3, the fourth read throws.
  if (++Os.Reads > Os.ReadLimit && Os.ReadLimit != 0) {
    throw fake_os::Runaway{};
  }
  // A failed read leaves InputPos alone, so the next read gets the same bytes.
  if (Os.Reads == Os.FailReadAt) {
    return Failure(Os.FailReadCode);
  }
  // At the end of the input n is 0, which gives a successful read of no bytes.
  std::size_t n = std::min(capacity, Os.Input.size() - Os.InputPos);
  if (Os.ReadChunk != 0) {
    n = std::min(n, Os.ReadChunk);
  }
  std::memcpy(buffer, Os.Input.data() + Os.InputPos, n);
  Os.InputPos += n;
  *count = n;
  return {};
}

IoCode OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count) {
  *count = 0;
  if (handle == OsStdError) {
    Os.ErrorWrites.emplace_back(bytes, length);
    Os.Error.append(bytes, length);
    *count = length;
    return {};
  }
  // The call number comes from the writes already recorded, so each call must add exactly one
  // entry to Writes.
  const int call = static_cast<int>(Os.Writes.size()) + 1;
  // Recorded before the failure check, to keep this list parallel to Writes.
  Os.InputPosAtWrite.push_back(Os.InputPos);
  if (call == Os.FailWriteAt) {
    // An empty entry stands for the failed write. Without it, the next call would get the same
    // number and fail again.
    Os.Writes.emplace_back();
    return Failure(Os.FailWriteCode);
  }
  *count = call == Os.ShortWriteAt ? 1 : length;
  Os.Writes.emplace_back(bytes, *count);
  return {};
}

// Latin-1 stands for both code pages here.
std::size_t OsWideToBytes(OsCodePage, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity) {
  const std::size_t n = std::min(length, capacity);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  }
  return n;
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  const std::u16string_view name = u"starmatrix";
  const std::size_t n = std::min(name.size(), capacity);
  std::copy_n(name.begin(), n, out);
  return n;
}

std::uintptr_t OsCodeOffset(const void* address) {
  // Keeps the low 32 bits, which fit the eight hexadecimal digits that the tests expect in a
  // report.
  return reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu;
}

void OsExitProcess(int status) {
  throw fake_os::Exit{status};
}
