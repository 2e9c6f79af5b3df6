// A stand-in for KERNEL32.dll that a copy of the program imports instead (see pe_imports.py):
// the kernel32 calls of the Windows seam (listed in wrapped_calls.h) pass through the wrappers
// below, which follow a script, and every other name the program imports is forwarded to kernel32
// by the module definition.
//
// The script, in STARMATRIX_FAULTS, is rules separated by semicolons:
//   CALL:FIRST[-LAST]:ACTION[:CODE]
// CALL's occurrences FIRST to LAST (from 1, counting every call of that name) do ACTION instead:
//   fail:CODE  fail with the error CODE: ReadFile and WriteFile return FALSE, GetFileType
//              FILE_TYPE_UNKNOWN, GetStdHandle INVALID_HANDLE_VALUE, WideCharToMultiByte and
//              GetModuleFileNameW 0 (ReadFile with 109, ERROR_BROKEN_PIPE, is a pipe's end)
//   zero       WriteFile succeeds and writes nothing
//   short      WriteFile writes the first half of the bytes (at least one) and says so
//   null       GetStdHandle returns NULL
//   invalid    GetStdHandle returns INVALID_HANDLE_VALUE, with no error
//   stale:CODE GetStdHandle returns the handle and leaves the error CODE behind, as an earlier
//              failed call would
//   unknown    GetFileType returns FILE_TYPE_UNKNOWN and leaves the error as it was: a valid
//              handle whose kind the system has no name for
//   cut        GetModuleFileNameW answers as for a path longer than its buffer: the buffer full
//              (the path, then 'x' up to the last place, which holds the null), its size
//              returned, and ERROR_INSUFFICIENT_BUFFER
// A script it cannot read ends the program with status 99 and a message on standard error.
// STARMATRIX_FAULTS_LOG names a file that gets a line for every call of a wrapper:
//   CALL OCCURRENCE STREAM [ACTION]
// where STREAM is in, out, err or other for the handle it is given (the stream asked for, for
// GetStdHandle), or - for a call without a handle; ACTION is there when the script changed the
// call. GetCommandLineW is only counted and logged.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <iterator>

#include "wrapped_calls.h"

// The wrappers, which the module definition exports under kernel32's names.
extern "C" {
HANDLE WINAPI FaultGetStdHandle(DWORD which);
DWORD WINAPI FaultGetFileType(HANDLE handle);
BOOL WINAPI FaultReadFile(HANDLE handle, LPVOID buffer, DWORD length, LPDWORD read,
                          LPOVERLAPPED overlapped);
BOOL WINAPI FaultWriteFile(HANDLE handle, LPCVOID bytes, DWORD length, LPDWORD written,
                           LPOVERLAPPED overlapped);
int WINAPI FaultWideCharToMultiByte(UINT page, DWORD flags, LPCWCH wide, int length, LPSTR out,
                                    int capacity, LPCCH fallback, LPBOOL fellBack);
DWORD WINAPI FaultGetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity);
LPWSTR WINAPI FaultGetCommandLineW();
}

namespace {

enum class Call {
#define STARMATRIX_CALL_ENUMERATOR(name, bytes) name,
  STARMATRIX_WRAPPED_CALLS(STARMATRIX_CALL_ENUMERATOR)
#undef STARMATRIX_CALL_ENUMERATOR
};
constexpr const char* CallNames[] = {
#define STARMATRIX_CALL_NAME(name, bytes) #name,
    STARMATRIX_WRAPPED_CALLS(STARMATRIX_CALL_NAME)
#undef STARMATRIX_CALL_NAME
};
constexpr int CallCount = static_cast<int>(std::size(CallNames));

// The bytes of a stdcall function's arguments, each rounded up to the stack's 4-byte slots.
template <typename Result, typename... Arguments>
constexpr std::size_t ArgumentBytes(Result(WINAPI*)(Arguments...)) {
  return (((sizeof(Arguments) + 3) / 4 * 4) + ... + 0);
}

// Each listed call has its wrapper, and on a 32-bit machine the bytes that its exported name
// gives are those of the wrapper's arguments.
#define STARMATRIX_CHECK_WRAPPER(name, bytes)                                 \
  static_assert(sizeof(void*) != 4 || ArgumentBytes(&Fault##name) == (bytes), \
                "the bytes of " #name "'s arguments");
STARMATRIX_WRAPPED_CALLS(STARMATRIX_CHECK_WRAPPER)
#undef STARMATRIX_CHECK_WRAPPER

// What a rule makes a call do instead, and its name in a script; None is no rule's.
#define STARMATRIX_ACTIONS(X) \
  X(None, "")                 \
  X(Fail, "fail")             \
  X(Zero, "zero")             \
  X(Short, "short")           \
  X(Null, "null")             \
  X(Invalid, "invalid")       \
  X(Cut, "cut")               \
  X(Stale, "stale")           \
  X(Unknown, "unknown")
enum class Action {
#define STARMATRIX_ACTION_ENUMERATOR(action, name) action,
  STARMATRIX_ACTIONS(STARMATRIX_ACTION_ENUMERATOR)
#undef STARMATRIX_ACTION_ENUMERATOR
};
constexpr const char* ActionNames[] = {
#define STARMATRIX_ACTION_NAME(action, name) name,
    STARMATRIX_ACTIONS(STARMATRIX_ACTION_NAME)
#undef STARMATRIX_ACTION_NAME
};

struct Rule {
  Call Which;
  unsigned long First;
  unsigned long Last;
  Action What;
  DWORD Code;
};

Rule Rules[32];
int RuleCount = 0;
unsigned long Occurrences[CallCount] = {};
HANDLE Log = INVALID_HANDLE_VALUE;
HANDLE Streams[3] = {};  // the process's real standard handles, as it started
bool Ready = false;

void Write(HANDLE handle, const char* text) {
  DWORD written = 0;
  WriteFile(handle, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

[[noreturn]] void BadScript(const char* script) {
  Write(GetStdHandle(STD_ERROR_HANDLE), "faultk32: cannot read the script: ");
  Write(GetStdHandle(STD_ERROR_HANDLE), script);
  Write(GetStdHandle(STD_ERROR_HANDLE), "\r\n");
  ExitProcess(99);
}

// Reads a decimal number at `at`, moving past it; false when there is none.
bool Number(const char*& at, unsigned long& value) {
  if (*at < '0' || *at > '9') {
    return false;
  }
  value = 0;
  while (*at >= '0' && *at <= '9') {
    value = value * 10 + static_cast<unsigned long>(*at++ - '0');
  }
  return true;
}

// Reads a name up to ':' or the end of the rule, moving past it; -1 when no entry matches.
int Name(const char*& at, const char* const* names, int count) {
  const char* end = at;
  while (*end != '\0' && *end != ':' && *end != ';') {
    ++end;
  }
  for (int i = 0; i < count; ++i) {
    if (std::strlen(names[i]) == static_cast<std::size_t>(end - at) &&
        std::strncmp(names[i], at, static_cast<std::size_t>(end - at)) == 0) {
      at = end;
      return i;
    }
  }
  return -1;
}

void ReadScript(const char* script) {
  const char* at = script;
  while (*at != '\0') {
    if (RuleCount == static_cast<int>(std::size(Rules))) {
      BadScript(script);
    }
    Rule& rule = Rules[RuleCount++];
    const int call = Name(at, CallNames, CallCount);
    if (call < 0 || *at++ != ':' || !Number(at, rule.First)) {
      BadScript(script);
    }
    rule.Which = static_cast<Call>(call);
    rule.Last = rule.First;
    if (*at == '-' && !Number(++at, rule.Last)) {
      BadScript(script);
    }
    const int action =
        *at++ == ':' ? Name(at, ActionNames, static_cast<int>(std::size(ActionNames))) : -1;
    if (action <= 0 || rule.First == 0 || rule.Last < rule.First) {
      BadScript(script);
    }
    rule.What = static_cast<Action>(action);
    unsigned long code = 0;
    if ((rule.What == Action::Fail || rule.What == Action::Stale) &&
        (*at++ != ':' || !Number(at, code))) {
      BadScript(script);
    }
    rule.Code = static_cast<DWORD>(code);
    if (*at == ';') {
      ++at;
    } else if (*at != '\0') {
      BadScript(script);
    }
  }
}

void StartUp() {
  if (Ready) {
    return;
  }
  Ready = true;
  const DWORD error = GetLastError();
  Streams[0] = GetStdHandle(STD_INPUT_HANDLE);
  Streams[1] = GetStdHandle(STD_OUTPUT_HANDLE);
  Streams[2] = GetStdHandle(STD_ERROR_HANDLE);
  static char text[1024];
  const DWORD length = GetEnvironmentVariableA("STARMATRIX_FAULTS", text, sizeof text);
  if (length >= sizeof text) {
    BadScript("(longer than 1023 characters)");
  }
  text[length] = '\0';
  ReadScript(text);
  static char path[MAX_PATH];
  const DWORD pathLength = GetEnvironmentVariableA("STARMATRIX_FAULTS_LOG", path, sizeof path);
  if (pathLength > 0 && pathLength < sizeof path) {
    Log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  SetLastError(error);
}

const char* StreamOf(HANDLE handle) {
  const char* names[] = {"in", "out", "err"};
  for (int i = 0; i < 3; ++i) {
    if (handle == Streams[i] && handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      return names[i];
    }
  }
  return "other";
}

// Counts one call of `which` and logs it; returns the rule that takes it, if any.
const Rule* Enter(Call which, const char* stream) {
  StartUp();
  const DWORD error = GetLastError();
  const unsigned long occurrence = ++Occurrences[static_cast<int>(which)];
  const Rule* taken = nullptr;
  for (int i = 0; i < RuleCount && taken == nullptr; ++i) {
    if (Rules[i].Which == which && Rules[i].First <= occurrence && occurrence <= Rules[i].Last) {
      taken = &Rules[i];
    }
  }
  if (Log != INVALID_HANDLE_VALUE) {
    char line[128];
    wsprintfA(line, "%s %lu %s%s%s\n", CallNames[static_cast<int>(which)], occurrence, stream,
              taken != nullptr ? " " : "",
              taken != nullptr ? ActionNames[static_cast<int>(taken->What)] : "");
    Write(Log, line);
  }
  SetLastError(error);
  return taken;
}

}  // namespace

extern "C" {

HANDLE WINAPI FaultGetStdHandle(DWORD which) {
  const char* stream = which == STD_INPUT_HANDLE    ? "in"
                       : which == STD_OUTPUT_HANDLE ? "out"
                       : which == STD_ERROR_HANDLE  ? "err"
                                                    : "other";
  if (const Rule* rule = Enter(Call::GetStdHandle, stream)) {
    switch (rule->What) {
      case Action::Null:
        return nullptr;
      case Action::Fail:
        SetLastError(rule->Code);
        return INVALID_HANDLE_VALUE;
      case Action::Invalid:
        return INVALID_HANDLE_VALUE;
      case Action::Stale: {
        const HANDLE handle = GetStdHandle(which);
        SetLastError(rule->Code);
        return handle;
      }
      default:
        break;
    }
  }
  return GetStdHandle(which);
}

DWORD WINAPI FaultGetFileType(HANDLE handle) {
  if (const Rule* rule = Enter(Call::GetFileType, StreamOf(handle)); rule != nullptr) {
    if (rule->What == Action::Fail) {
      SetLastError(rule->Code);
      return FILE_TYPE_UNKNOWN;
    }
    if (rule->What == Action::Unknown) {
      return FILE_TYPE_UNKNOWN;
    }
  }
  return GetFileType(handle);
}

BOOL WINAPI FaultReadFile(HANDLE handle, LPVOID buffer, DWORD length, LPDWORD read,
                          LPOVERLAPPED overlapped) {
  if (const Rule* rule = Enter(Call::ReadFile, StreamOf(handle));
      rule != nullptr && rule->What == Action::Fail) {
    if (read != nullptr) {
      *read = 0;
    }
    SetLastError(rule->Code);
    return FALSE;
  }
  return ReadFile(handle, buffer, length, read, overlapped);
}

BOOL WINAPI FaultWriteFile(HANDLE handle, LPCVOID bytes, DWORD length, LPDWORD written,
                           LPOVERLAPPED overlapped) {
  if (const Rule* rule = Enter(Call::WriteFile, StreamOf(handle))) {
    switch (rule->What) {
      case Action::Fail:
        if (written != nullptr) {
          *written = 0;
        }
        SetLastError(rule->Code);
        return FALSE;
      case Action::Zero:
        if (written != nullptr) {
          *written = 0;
        }
        return TRUE;
      case Action::Short:
        if (length > 1) {
          length /= 2;
        }
        break;
      default:
        break;
    }
  }
  return WriteFile(handle, bytes, length, written, overlapped);
}

int WINAPI FaultWideCharToMultiByte(UINT page, DWORD flags, LPCWCH wide, int length, LPSTR out,
                                    int capacity, LPCCH fallback, LPBOOL fellBack) {
  if (const Rule* rule = Enter(Call::WideCharToMultiByte, "-");
      rule != nullptr && rule->What == Action::Fail) {
    SetLastError(rule->Code);
    return 0;
  }
  return WideCharToMultiByte(page, flags, wide, length, out, capacity, fallback, fellBack);
}

DWORD WINAPI FaultGetModuleFileNameW(HMODULE module, LPWSTR path, DWORD capacity) {
  if (const Rule* rule = Enter(Call::GetModuleFileNameW, "-")) {
    switch (rule->What) {
      case Action::Fail:
        SetLastError(rule->Code);
        return 0;
      case Action::Cut:
        if (capacity > 0) {
          DWORD length = GetModuleFileNameW(module, path, capacity);
          while (length + 1 < capacity) {
            path[length++] = L'x';
          }
          path[capacity - 1] = L'\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return capacity;
      default:
        break;
    }
  }
  return GetModuleFileNameW(module, path, capacity);
}

LPWSTR WINAPI FaultGetCommandLineW() {
  Enter(Call::GetCommandLineW, "-");
  return GetCommandLineW();
}

}  // extern "C"
