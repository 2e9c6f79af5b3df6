// What the program should print: the one home of each answer that the unit tests, the end-to-end
// tests, the fuzz targets, the benchmark and the packages' check share (the last two through
// starmatrix_expected, print_expected.cpp). The prompt, the heading and the star are built here,
// independently of the program's own code; the program's facts that the answers name (the
// largest size, the failure report's messages and codes) are taken from the program, where each
// is written once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "console/io_result.h"
#include "dialogue/dialogue.h"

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
  if (windowsProgram) {
    return {"Usage: starmatrix [OPTION]\r\n",
            "Asks for an odd size from 1 to 99, prints a star of asterisks in a square\r\n",
            "matrix of that size, and waits for Enter.\r\n",
            "  -h, --help, /?  print this help and exit\r\n",
            "  --version       print the version and exit\r\n",
            "Manual: starmatrix.html, beside starmatrix.exe\r\n"};
  }
  return {"Usage: starmatrix [OPTION]\n",
          "Asks for an odd size from 1 to 99, prints a star of asterisks in a square\n",
          "matrix of that size, and waits for Enter.\n",
          "  -h, --help  print this help and exit\n",
          "  --version   print the version and exit\n",
          "See starmatrix(1): man starmatrix\n"};
}

// The failure report's message `message`, without its full stop, from the program's table of
// messages (console/io_messages.h), where each text is written once.
inline std::string MessageText(IoMessage message) {
  static const char* const texts[] = {
#define STARMATRIX_EXPECTED_TEXT(message, text, own, posix, windows) text,
      STARMATRIX_IO_MESSAGES(STARMATRIX_EXPECTED_TEXT)
#undef STARMATRIX_EXPECTED_TEXT
  };
  return texts[static_cast<std::size_t>(message)];
}

// The message of a code that has none of its own: "I/O error" and the code.
inline const std::string NumberedPrefix = "I/O error ";
inline std::string NumberedMessage(long long code) {
  return NumberedPrefix + std::to_string(code);
}

// The message of end of input before a size, and of standard output not open.
inline const std::string EndOfFileMessage = MessageText(IoMessage::ReadBeyondEndOfFile);
inline const std::string NotOpenMessage = NumberedMessage(FileNotOpen.Code);

// Each message's code on Windows, from the table of messages: 0 where it has none. The fake seam
// gives these codes the same meaning, so that a test over it sees what the program does at home.
inline constexpr std::int32_t WindowsCodes[] = {
#define STARMATRIX_EXPECTED_WINDOWS_CODE(message, text, own, posix, windows) windows,
    STARMATRIX_IO_MESSAGES(STARMATRIX_EXPECTED_WINDOWS_CODE)
#undef STARMATRIX_EXPECTED_WINDOWS_CODE
};

// The message that a Windows system's `code` carries: its own, or Numbered.
inline IoMessage WindowsMeaning(long long code) {
  for (std::size_t i = 0; i < std::size(WindowsCodes); ++i) {
    if (code != 0 && WindowsCodes[i] == code) {
      return IoMessages[i];
    }
  }
  return IoMessage::Numbered;
}

// The message of a Windows system's `code`, without its full stop.
inline std::string WindowsMessage(long long code) {
  const IoMessage message = WindowsMeaning(code);
  return message == IoMessage::Numbered ? NumberedMessage(code) : MessageText(message);
}

// Whether `error` is the whole of standard error after a failure: the report of `module` with
// any position, `message` (a regular expression) and its full stop, and the empty line. The
// regular expressions are compiled in expected_output.cpp alone, each pattern once.
bool MatchesReport(const std::string& error, const std::string& module, const std::string& message);
