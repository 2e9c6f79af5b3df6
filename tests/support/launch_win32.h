// The launcher on Windows, for the tests that run there (launch.h is the one on POSIX): a program
// started on pipes, handed its whole input, and waited for, bounded in time by the same limit.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct WindowsLaunch {
  std::wstring Program;      // the program's path
  std::wstring CommandLine;  // its command line; when empty, the path in quotes
  std::wstring Directory;    // its working folder; when empty, the test's
  // Variables set in the started program's environment alone.
  std::vector<std::pair<std::wstring, std::wstring>> Environment;
  bool OutputReaderGone = false;  // standard output a pipe whose reading end is closed first
};

struct WindowsFinished {
  std::string Out;
  std::string Err;
  DWORD Status = 0;
};

// Starts the program, hands it `input` whole, and waits for its end, ending it at RunLimit.
WindowsFinished RunOnWindows(const WindowsLaunch& launch, const std::string& input);

// Everything that can be read from `handle` until its end.
std::string ReadAll(HANDLE handle);

}  // namespace e2e
