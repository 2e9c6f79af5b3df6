// What the program should print, built independently of the program's own code: the one home of
// each answer that the unit tests, the end-to-end tests, the fuzz targets and the benchmark share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline const std::string Prompt = "Zadej rozmer matice: ";

inline std::string Prompts(int count) {
  std::string all;
  for (int i = 0; i < count; ++i) {
    all += Prompt;
  }
  return all;
}

inline bool OnStar(int n, int row, int column) {
  const int m = (n + 1) / 2;
  return row == column || row + column == n + 1 || row == m || column == m;
}

// The printout's first line.
inline const std::string Heading = "Tisk matice\r\n";

// The bytes of one row of the star of size n: three for each cell, then CR LF.
constexpr std::size_t RowSize(int n) {
  return 3 * static_cast<std::size_t>(n) + 2;
}

// The bytes of the heading and the star of size n: 13 + n(3n + 2).
inline std::size_t PrintoutSize(int n) {
  return Heading.size() + static_cast<std::size_t>(n) * RowSize(n);
}

// The heading and the star of size n, exactly as printed.
inline std::string Star(int n) {
  std::string out = Heading;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      out += OnStar(n, i, j) ? "  *" : "   ";
    }
    out += "\r\n";
  }
  return out;
}

// The line of --version; the version is project()'s, which the build passes as
// STARMATRIX_VERSION.
inline std::vector<std::string> VersionLines() {
  return {std::string("starmatrix ") + STARMATRIX_VERSION + "\r\n"};
}

// The lines of --help; a Windows program takes /? as well.
inline std::vector<std::string> HelpLines(bool windowsProgram) {
  return {"Usage: starmatrix [OPTION]\r\n",
          "Asks for an odd size from 1 to 99, prints a star of asterisks in a square\r\n",
          "matrix of that size, and waits for Enter.\r\n",
          windowsProgram ? "  --help, /?  print this help and exit\r\n"
                         : "  --help      print this help and exit\r\n",
          "  --version   print the version and exit\r\n",
          "See starmatrix(1): man starmatrix\r\n"};
}

// The Windows codes that have a message of their own: the code, a name for it, and the message.
// Every other code's message is "I/O error" and the code. The fake seam gives these codes the
// same meaning, so that a test over it sees what the program does at home.
#define STARMATRIX_WINDOWS_MESSAGES(X)          \
  X(2, FileNotFound, "File not found")          \
  X(4, TooManyOpenFiles, "Too many open files") \
  X(5, FileAccessDenied, "File access denied")

// The message of a Windows system's `code`, without its full stop.
inline std::string WindowsMessage(long long code) {
  switch (code) {
#define STARMATRIX_WINDOWS_MESSAGE_CASE(number, name, text) \
  case number:                                              \
    return text;
    STARMATRIX_WINDOWS_MESSAGES(STARMATRIX_WINDOWS_MESSAGE_CASE)
#undef STARMATRIX_WINDOWS_MESSAGE_CASE
    default:
      return "I/O error " + std::to_string(code);
  }
}

// Whether `error` is the whole of standard error after a failure: the report of `module` with
// any position, `message` (a regular expression) and its full stop, and the empty line. The
// regular expressions are compiled in expected_output.cpp alone, each pattern once.
bool MatchesReport(const std::string& error, const std::string& module, const std::string& message);
