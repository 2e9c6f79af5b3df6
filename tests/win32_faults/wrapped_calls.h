// The kernel32 calls that FAULTK32.dll wraps, each with the bytes of its arguments, which name its
// 32-bit stdcall symbol: one X(NAME, BYTES) a line. The build reads this list for the DLL's exports
// (CMakeLists.txt), faultk32.cpp for its table of calls and its wrappers' check.
#pragma once

#define STARMATRIX_WRAPPED_CALLS(X) \
  X(GetStdHandle, 4)                \
  X(GetFileType, 4)                 \
  X(ReadFile, 20)                   \
  X(WriteFile, 20)                  \
  X(WideCharToMultiByte, 32)        \
  X(GetModuleFileNameW, 12)         \
  X(GetCommandLineW, 0)
