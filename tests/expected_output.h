// What the program should print, built independently of the program's own code.
#pragma once

#include <regex>
#include <string>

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

// The heading and the star of size n, exactly as printed.
inline std::string Star(int n) {
  std::string out = "Tisk matice\r\n";
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      out += OnStar(n, i, j) ? "  *" : "   ";
    }
    out += "\r\n";
  }
  return out;
}

// The whole of standard error after a failure: the report of `module` with any position, the
// message (a regular expression) and its full stop, and the empty line.
inline std::regex Report(const std::string& module, const std::string& message) {
  const std::string name =
      std::regex_replace(module, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  return std::regex("Exception EInOutError in module " + name + " at [0-9A-F]{8}\\.\r\n" + message +
                    "\\.\r\n\r\n");
}
