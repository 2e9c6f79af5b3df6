// The OS seam on Windows: the standard handles through ReadFile and WriteFile, with no C runtime
// stream between, so every byte (CR and Ctrl+Z included) reaches the console code as it is.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <string_view>

#include "console/os.h"

// Placed by the linker at the start of the executable's image.
extern "C" const char __ImageBase;  // NOLINT(bugprone-reserved-identifier): a linker symbol

namespace {

HANDLE Handle(OsHandle handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr): an opaque handle
}

// The conversion calls count in int and the I/O calls in DWORD; longer requests are cut.
int IntLength(std::size_t length) {
  return static_cast<int>(std::min<std::size_t>(length, INT_MAX));
}

DWORD DwordLength(std::size_t length) {
  return static_cast<DWORD>(std::min<std::size_t>(length, MAXDWORD));
}

// The longest prefix of `length` input units whose conversion, as measured by `required`,
// fits in `capacity` output units. A conversion's size grows with its input, so a binary
// search finds it.
template <typename Required>
int LongestFitting(int length, std::size_t capacity, Required required) {
  if (static_cast<std::size_t>(required(length)) <= capacity) {
    return length;
  }
  int fits = 0;
  int tooLong = length;
  while (tooLong - fits > 1) {
    const int middle = fits + (tooLong - fits) / 2;
    if (static_cast<std::size_t>(required(middle)) <= capacity) {
      fits = middle;
    } else {
      tooLong = middle;
    }
  }
  return fits;
}

// Each message's code on this system, from the table of messages.
constexpr std::int32_t SystemCodes[] = {
#define STARMATRIX_IO_MESSAGE_WINDOWS(message, text, own, posix, windows) windows,
    STARMATRIX_IO_MESSAGES(STARMATRIX_IO_MESSAGE_WINDOWS)
#undef STARMATRIX_IO_MESSAGE_WINDOWS
};
static_assert(EachCodeOnce(SystemCodes), "a code with two messages");

// The system's code for a failed call, with the message it means here. Codes that happen to equal
// the program's own are the system's all the same, and keep their number.
IoCode Failure(DWORD error) {
  return SystemFailure(SystemCodes, static_cast<std::int32_t>(error));
}

// Converts a character at a time, for when the whole text cannot be converted at once: a
// character that the system cannot convert either becomes '?', unless it is ASCII, which every
// code page writes as it is. So the report's own text, all ASCII, is never lost.
std::size_t ConvertEach(UINT codePage, LPCWSTR wide, std::size_t length, char* out,
                        std::size_t capacity) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < length) {
    const int units =
        i + 1 < length && IS_HIGH_SURROGATE(wide[i]) && IS_LOW_SURROGATE(wide[i + 1]) ? 2 : 1;
    // Four bytes are the most that any code page gives a character.
    char bytes[8];
    int size =
        WideCharToMultiByte(codePage, 0, wide + i, units, bytes, sizeof bytes, nullptr, nullptr);
    if (size <= 0) {
      bytes[0] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
      size = 1;
    }
    const auto sizeInBytes = static_cast<std::size_t>(size);
    if (capacity - n < sizeInBytes) {
      break;
    }
    std::copy_n(bytes, sizeInBytes, out + n);
    n += sizeInBytes;
    i += static_cast<std::size_t>(units);
  }
  return n;
}

// What follows the last of `separators` in `path`.
std::wstring_view WithoutFolder(std::wstring_view path, std::wstring_view separators) {
  path.remove_prefix(path.find_last_of(separators) + 1);
  return path;
}

// The executable's name as the program was started: the first word of the command line, which
// ends at the next quote when it starts with one, and otherwise at the first blank or tab.
std::wstring_view StartedName() {
  const LPCWSTR commandLine = GetCommandLineW();
  std::wstring_view word = commandLine != nullptr ? commandLine : L"";
  constexpr std::wstring_view Blanks = L" \t";
  word.remove_prefix(std::min(word.find_first_not_of(Blanks), word.size()));
  if (word.starts_with(L'"')) {
    word.remove_prefix(1);
    word = word.substr(0, word.find(L'"'));
  } else {
    word = word.substr(0, word.find_first_of(Blanks));
  }
  // A drive's colon ends a folder too: "C:star.exe" is star.exe in drive C's current folder.
  return WithoutFolder(word, L"\\/:");
}

}  // namespace

void OsStartUp() {
  // Nothing to prepare: a reader that has gone makes WriteFile fail with an error code, not a
  // signal, and the standard handles are ready as the process inherits them.
}

OsHandle OsGetStdHandle(OsStdStream stream) {
  constexpr DWORD Which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};  // by stream
  return reinterpret_cast<OsHandle>(GetStdHandle(Which[stream]));
}

OsFileKind OsGetFileKind(OsHandle handle) {
  const HANDLE h = Handle(handle);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    return OsKindUnusable;
  }
  // FILE_TYPE_UNKNOWN is also the answer for a failed call; only the error code tells them
  // apart, so it is cleared first.
  SetLastError(NO_ERROR);
  switch (GetFileType(h)) {
    case FILE_TYPE_CHAR:
      return OsKindConsole;
    case FILE_TYPE_UNKNOWN:
      // With no error the handle is valid and the system only has no name for its kind.
      // ReadFile and WriteFile still work on it and report their own failures, so it is
      // written through the buffer like a file: refusing it would fail a run that can succeed.
      return GetLastError() == NO_ERROR ? OsKindBuffered : OsKindUnusable;
    default:
      return OsKindBuffered;
  }
}

IoCode OsRead(OsHandle handle, char* buffer, std::size_t capacity, std::size_t* count) {
  DWORD read = 0;
  *count = 0;
  if (!ReadFile(Handle(handle), buffer, DwordLength(capacity), &read, nullptr)) {
    const DWORD error = GetLastError();
    // The writer of a pipe has closed its end: all it wrote has been read.
    return error == ERROR_BROKEN_PIPE ? IoCode{} : Failure(error);
  }
  *count = read;
  return {};
}

IoCode OsWrite(OsHandle handle, const char* bytes, std::size_t length, std::size_t* count) {
  DWORD written = 0;
  *count = 0;
  if (!WriteFile(Handle(handle), bytes, DwordLength(length), &written, nullptr)) {
    return Failure(GetLastError());
  }
  if (written == 0 && length != 0) {
    // The system took nothing yet reported no error; retrying could loop forever. The device
    // refused the write, which is what ERROR_WRITE_FAULT says.
    return Failure(ERROR_WRITE_FAULT);
  }
  *count = written;
  return {};
}

std::size_t OsWideToBytes(OsCodePage page, const char16_t* text, std::size_t length, char* out,
                          std::size_t capacity) {
  const UINT codePage = page == OsOemCodePage ? CP_OEMCP : CP_ACP;
  const auto wide = reinterpret_cast<LPCWSTR>(text);
  int units = LongestFitting(IntLength(length), capacity, [codePage, wide](int n) {
    return WideCharToMultiByte(codePage, 0, wide, n, nullptr, 0, nullptr, nullptr);
  });
  // A cut between the halves of a surrogate pair would turn the first half into a stray
  // character; the pair is left out whole.
  if (units > 0 && static_cast<std::size_t>(units) < length && IS_HIGH_SURROGATE(wide[units - 1]) &&
      IS_LOW_SURROGATE(wide[units])) {
    --units;
  }
  // Where nothing fits, the conversion of no units fails, and so does the one a character at a
  // time: nothing is written.
  const int written =
      WideCharToMultiByte(codePage, 0, wide, units, out, IntLength(capacity), nullptr, nullptr);
  if (written <= 0) {
    return ConvertEach(codePage, wide, length, out, capacity);
  }
  return static_cast<std::size_t>(written);
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  // The longest path the system hands out, so the name is never cut.
  static wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // Without the module's path, or with only part of it, the name it was started by stands in.
  const std::wstring_view name = length == 0 || length >= std::size(path)
                                     ? StartedName()
                                     : WithoutFolder({path, length}, L"\\/");
  const std::size_t n = std::min(name.size(), capacity);
  std::copy_n(name.begin(), n, out);
  return n;
}

std::uintptr_t OsCodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

void OsExitProcess(int status) {
  ExitProcess(static_cast<UINT>(status));
}
