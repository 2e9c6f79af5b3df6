// What the program should print, and the codes and the exit status of its failures: the one home
// of each answer that the unit tests, the end-to-end tests, the fuzz targets, the benchmark and
// the packages' check share (the last two through starmatrix_expected, print_expected.cpp). Each
// answer is written here as a literal, or built from literals, and none is read from the
// program's sources: the tests judge the program, and a fact changed in the program alone fails
// them. The one use of the program's table of messages, to hold each of its rows to the list
// below, is FailureReport.TheTableOfMessagesHoldsTheListedAnswers (dialogue_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace expected {

// The sizes accepted: the odd ones from 1 to this.
inline constexpr int SizeLimit = 99;

// The most bytes of one token of the size; a longer one is cut after them.
inline constexpr std::size_t TokenLimit = 32;

// The exit status after a failure report; a run that ends well has 0.
inline constexpr int FailureStatus = 1;

// A message of the failure report that has a text of its own, and the codes that carry it, each
// 0 where none does: the program's own code, the POSIX code (by its name in <errno.h>) and the
// Windows code. A system's code means the message only on its own system.
struct Message {
  std::string_view Text;
  int Own;
  std::string_view Posix;
  int Windows;
};

inline constexpr Message FileNotFound{"File not found", 0, "ENOENT", 2};
inline constexpr Message TooManyOpenFiles{"Too many open files", 0, "EMFILE", 4};
inline constexpr Message FileAccessDenied{"File access denied", 0, "EACCES", 5};
inline constexpr Message ReadBeyondEndOfFile{"Read beyond end of file", 100, "", 0};
inline constexpr Message DiskFull{"Disk full", 101, "", 0};
inline constexpr Message InvalidNumericInput{"Invalid numeric input", 106, "", 0};

// Every message with a text of its own.
inline constexpr Message Messages[] = {FileNotFound,        TooManyOpenFiles, FileAccessDenied,
                                       ReadBeyondEndOfFile, DiskFull,         InvalidNumericInput};

// Every other code's message: this and the code in decimal, a minus sign before a negative one.
inline constexpr std::string_view NumberedPrefix = "I/O error ";

// The program's own code for standard output that is not open, which has no text of its own.
inline constexpr int NotOpenCode = 105;

// The failure report, written in one write: this pattern, filled in, in this order, with the
// exception's class (ReportClass), the file name of the program's executable without its folder,
// the position of the failure as exactly eight upper-case hexadecimal digits, the message, and a
// full stop where the message is not empty and does not end with one. A second write then gives
// ReportEnd, an empty line.
inline constexpr std::string_view ReportPattern = "Exception %s in module %s at %p.\r\n%s%s\r\n";
inline constexpr std::string_view ReportClass = "EInOutError";
inline constexpr std::string_view ReportEnd = "\r\n";

}  // namespace expected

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

// The line of --version, ending in CR LF from a Windows program and in LF elsewhere (unlike the
// dialogue's lines, which end in CR LF on every platform); the version is project()'s, which the
// build passes as STARMATRIX_VERSION.
inline std::vector<std::string> VersionLines(bool windowsProgram) {
  return {std::string("starmatrix ") + STARMATRIX_VERSION + (windowsProgram ? "\r\n" : "\n")};
}

// The lines of --help and -h, ending as the version's does; a Windows program takes /? as well,
// and names the manual that its packages put beside it.
inline std::vector<std::string> HelpLines(bool windowsProgram) {
  std::vector<std::string> lines = {"Usage: starmatrix [OPTION]",
                                    "Asks for an odd size from 1 to " +
                                        std::to_string(expected::SizeLimit) +
                                        ", prints a star of asterisks in a square",
                                    "matrix of that size, and waits for Enter."};
  if (windowsProgram) {
    lines.insert(lines.end(), {"  -h, --help, /?  print this help and exit",
                               "  --version       print the version and exit",
                               "Manual: starmatrix.html, beside starmatrix.exe"});
  } else {
    lines.insert(lines.end(),
                 {"  -h, --help  print this help and exit",
                  "  --version   print the version and exit", "See starmatrix(1): man starmatrix"});
  }
  for (std::string& line : lines) {
    line += windowsProgram ? "\r\n" : "\n";
  }
  return lines;
}

// The message of a code that has no text of its own: "I/O error" and the code.
inline std::string NumberedMessage(long long code) {
  return std::string(expected::NumberedPrefix) + std::to_string(code);
}

// The message of end of input before a size, and of standard output not open.
inline const std::string EndOfFileMessage(expected::ReadBeyondEndOfFile.Text);
inline const std::string NotOpenMessage = NumberedMessage(expected::NotOpenCode);

// The message that a Windows system's `code` carries: the text of the message whose Windows code
// it is, or "I/O error" and the code.
inline std::string WindowsMessage(long long code) {
  for (const expected::Message& message : expected::Messages) {
    if (message.Windows != 0 && message.Windows == code) {
      return std::string(message.Text);
    }
  }
  return NumberedMessage(code);
}

// The failure report of `message` at `position` in the module `module`, without the empty line
// that follows it: ReportPattern filled in.
std::string Report(std::string_view module, std::uint32_t position, std::string_view message);

// Whether `error` is the whole of standard error after a failure: the report of `module` with
// any position, `message` (a regular expression) and its full stop, and the empty line. The
// regular expressions are compiled in expected_output.cpp alone, each pattern once.
bool MatchesReport(const std::string& error, const std::string& module, const std::string& message);
