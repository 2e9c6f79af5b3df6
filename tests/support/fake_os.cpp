// The in-memory OS seam that the unit tests, the fuzz targets and the benchmark link in place of
// the platform's, as the library starmatrix_fake_os.
#include "fake_os.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "dialogue/dialogue.h"
#include "expected_output.h"

namespace fake_os {

// Every seam call below reads and updates this one object, so its counters, input position and
// logs carry over from run to run until Reset.
State Os;

// FailAt(3, 5) gives two default outcomes, then a failure with code 5. The guard matters because
// back() needs an element and a negative count would convert to a huge size.
Script FailAt(int call, int code) {
  if (call <= 0) {
    return {};
  }
  Script script(static_cast<std::size_t>(call));
  script.back() = {Outcome::Fail, 0, code};
  return script;
}

Script ShortAt(int call, std::size_t bytes) {
  Script script(static_cast<std::size_t>(call));
  script.back() = {Outcome::Short, bytes, 0};
  return script;
}

// Assigning a new State also puts the stream kinds, chunk size and limits back to their defaults,
// so a test sets those after this call.
void Reset(std::string input, Script reads, Script writes) {
  Os = State{};
  Os.Input = std::move(input);
  Os.ReadScript = std::move(reads);
  Os.WriteScript = std::move(writes);
}

std::string Output() {
  std::string all;
  for (const std::string& w : Os.Writes) {
    all += w;
  }
  return all;
}

// The status arrives as the Exit that OsExitProcess throws; a Runaway is not caught here and
// reaches the test.
int RunProgramInProcess(ProgramRequest request) {
  try {
    RunProgram(request);
  } catch (const Exit& exit) {
    return exit.Status;
  }
}

}  // namespace fake_os

using fake_os::Os;

namespace {

// The standard handles, numbered unlike the streams and unlike a handle left at zero, so that
// a call on a handle that was never asked for fails as on an invalid handle.
constexpr OsHandle FirstHandle = 0x60;

OsHandle HandleOf(OsStdStream stream) {
  return FirstHandle + stream;
}

// The codes mean here what they mean on the program's home platform: each Windows code of the
// tests' list of messages carries its message, by the program's name for it; every other code is
// numbered.
IoCode Failure(int code) {
  const struct {
    int Code;
    IoMessage Message;
  } meanings[] = {
      {expected::FileNotFound.Windows, IoMessage::FileNotFound},
      {expected::TooManyOpenFiles.Windows, IoMessage::TooManyOpenFiles},
      {expected::FileAccessDenied.Windows, IoMessage::FileAccessDenied},
  };
  for (const auto& meaning : meanings) {
    if (meaning.Code == code) {
      return {code, meaning.Message};
    }
  }
  return {code, IoMessage::Numbered};
}

}  // namespace

void OsStartUp() {}

OsHandle OsGetStdHandle(OsStdStream stream) {
  return HandleOf(stream);
}

OsFileKind OsGetFileKind(OsHandle handle) {
  if (handle == HandleOf(OsStdInput)) {
    return Os.InputKind;
  }
  if (handle == HandleOf(OsStdOutput)) {
    return Os.OutputKind;
  }
  return handle == HandleOf(OsStdError) ? Os.ErrorKind : OsKindUnusable;
}

namespace {

// Calls count from 1. A call of 0 would wrap to the largest index and so also get the default
// outcome.
fake_os::Outcome Scripted(const std::vector<fake_os::Outcome>& script, int call) {
  const auto index = static_cast<std::size_t>(call - 1);
  return index < script.size() ? script[index] : fake_os::Outcome{};
}

IoCode Logged(OsStdStream stream, std::string bytes, std::size_t count, int code) {
  Os.Calls.push_back({stream, std::move(bytes), count, code});
  return code == 0 ? IoCode{} : Failure(code);
}

}  // namespace

IoCode OsRead(OsHandle handle, char* buffer, std::size_t capacity, std::size_t* count) {
  *count = 0;
  // The count goes up even without a limit, as it also picks the script entry. With a limit of 3,
  // the fourth read throws and is not logged.
  if (++Os.Reads > Os.ReadLimit && Os.ReadLimit != 0) {
    throw fake_os::Runaway{};
  }
  const fake_os::Outcome outcome = Scripted(Os.ReadScript, Os.Reads);
  if (Os.InputKind == OsKindUnusable || handle != HandleOf(OsStdInput)) {
    return Logged(OsStdInput, {}, 0, fake_os::InvalidHandleCode);
  }
  if (outcome.How == fake_os::Outcome::Fail) {
    return Logged(OsStdInput, {}, 0, outcome.Code);
  }
  const std::string_view rest = std::string_view(Os.Input).substr(Os.InputPos);
  std::size_t n = std::min(capacity, rest.size());
  if (Os.ReadChunk != 0) {
    n = std::min(n, Os.ReadChunk);
  }
  // Input "12\r\n5" yields four bytes first, then "5". Without the npos check, lf + 1 would wrap
  // to 0 and look like the end of input.
  if (const std::size_t lf = rest.find('\n');
      Os.InputKind == OsKindConsole && lf != std::string_view::npos) {
    n = std::min(n, lf + 1);
  }
  // At least one byte keeps a short read distinct from the end of input, where n is already 0 and
  // stays so.
  if (outcome.How == fake_os::Outcome::Short) {
    n = std::min(n, std::max<std::size_t>(outcome.Bytes, 1));
  }
  std::memcpy(buffer, rest.data(), n);
  Os.InputPos += n;
  *count = n;
  return Logged(OsStdInput, std::string(rest.substr(0, n)), n, 0);
}

IoCode OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count) {
  *count = 0;
  // Standard error bypasses the write script and limit and stays out of Writes, so a failure
  // report never shifts the numbering of output calls.
  if (handle == HandleOf(OsStdError)) {
    if (Os.ErrorKind == OsKindUnusable) {
      return Logged(OsStdError, std::string(bytes, length), 0, fake_os::InvalidHandleCode);
    }
    Os.ErrorWrites.emplace_back(bytes, length);
    Os.Error.append(bytes, length);
    *count = length;
    return Logged(OsStdError, std::string(bytes, length), length, 0);
  }
  // The call number comes from the size of Writes, so each output call that gets past the limit
  // must add exactly one entry there.
  const int call = static_cast<int>(Os.Writes.size()) + 1;
  if (call > Os.WriteLimit && Os.WriteLimit != 0) {
    throw fake_os::Runaway{};
  }
  Os.InputPosAtWrite.push_back(Os.InputPos);
  const fake_os::Outcome outcome = Scripted(Os.WriteScript, call);
  int code = 0;
  if (Os.OutputKind == OsKindUnusable || handle != HandleOf(OsStdOutput)) {
    code = fake_os::InvalidHandleCode;
  } else if (outcome.How == fake_os::Outcome::Fail) {
    code = outcome.Code;
  }
  if (code != 0) {
    // The empty entry keeps the numbering right after a failure, and keeps Writes in step with
    // InputPosAtWrite.
    Os.Writes.emplace_back();
    return Logged(OsStdOutput, std::string(bytes, length), 0, code);
  }
  *count = length;
  if (outcome.How == fake_os::Outcome::Short) {
    *count = std::clamp<std::size_t>(outcome.Bytes, 1, length);
  }
  Os.Writes.emplace_back(bytes, *count);
  // The log holds all the bytes offered, while Writes holds only those moved.
  return Logged(OsStdOutput, std::string(bytes, length), *count, 0);
}

// Latin-1 stands for both code pages here.
std::size_t OsWideToBytes(OsCodePage, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity) {
  const std::size_t n = std::min(length, capacity);
  for (std::size_t i = 0; i < n; ++i) {
    // Each half of a surrogate pair becomes its own '?'.
    out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
  }
  return n;
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  const std::size_t n = std::min(fake_os::ModuleName.size(), capacity);
  std::copy_n(fake_os::ModuleName.begin(), n, out);  // ASCII, a unit for each byte
  return n;
}

// Keeping the low 32 bits lets the position fit the eight hexadecimal digits that MatchesReport
// expects.
std::uintptr_t OsCodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) & 0xFFFFFFFFu;
}

void OsExitProcess(int status) {
  throw fake_os::Exit{status};
}
