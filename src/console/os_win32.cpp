// The OS seam on Windows: the standard handles through ReadFile and WriteFile, with no C runtime
// stream between, so every byte (CR and Ctrl+Z included) reaches the console code as it is.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <iterator>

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
// the program's own (100, 101, 106) are the system's all the same, and keep their number.
IoCode Failure(DWORD error) {
  return SystemFailure(SystemCodes, static_cast<std::int32_t>(error));
}

}  // namespace

void OsStartUp() {
  // Nothing to prepare: a reader that has gone makes WriteFile fail with an error code, not a
  // signal, and the standard handles are ready as the process inherits them.
}

OsHandle OsGetStdHandle(OsStdStream stream) {
  DWORD which = STD_ERROR_HANDLE;
  switch (stream) {
    case OsStdInput:
      which = STD_INPUT_HANDLE;
      break;
    case OsStdOutput:
      which = STD_OUTPUT_HANDLE;
      break;
    case OsStdError:
      break;
  }
  return reinterpret_cast<OsHandle>(GetStdHandle(which));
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
    return n == 0 ? 0 : WideCharToMultiByte(codePage, 0, wide, n, nullptr, 0, nullptr, nullptr);
  });
  // A cut between the halves of a surrogate pair would turn the first half into a stray
  // character; the pair is left out whole.
  if (units > 0 && static_cast<std::size_t>(units) < length && IS_HIGH_SURROGATE(wide[units - 1]) &&
      IS_LOW_SURROGATE(wide[units])) {
    --units;
  }
  if (units == 0) {
    return 0;
  }
  const int written =
      WideCharToMultiByte(codePage, 0, wide, units, out, IntLength(capacity), nullptr, nullptr);
  return static_cast<std::size_t>(written);
}

std::size_t OsModuleFileName(char16_t* out, std::size_t capacity) {
  // The longest path the system hands out, so the name is never cut.
  static wchar_t path[32768];
  const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  if (length == 0 || length >= std::size(path)) {
    return 0;
  }
  DWORD start = length;
  while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') {
    --start;
  }
  const std::size_t n = std::min<std::size_t>(length - start, capacity);
  std::copy_n(path + start, n, out);
  return n;
}

std::uintptr_t OsCodeOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(&__ImageBase);
}

void OsExitProcess(int status) {
  ExitProcess(static_cast<UINT>(status));
}
